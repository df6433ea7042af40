// The VCD pin trace, decoded by sigrok-cli's SPI decoder to the bytes the switch received.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/mpsse/mpsse_vocabulary.h"
#include "sim/vcd_writer.h"
#include "sim_test_support.h"

namespace veld::sim::test {
namespace {

// Fixture for trace tests: each test records to path_ through the bench, then reads the result
// back as raw VCD text with file() or as decoded SPI bytes with decode(), which needs sigrok-cli.
class VcdTraceTest : public SimTest {
  protected:
    // The process id keeps test processes that share TempDir apart; every test in one process
    // reuses this path.
    std::string path_ =
        ::testing::TempDir() + "veld_sim_" + std::to_string(::getpid()) + "_trace.vcd";

    // Runs the tool through the shell with its output discarded; only a zero exit status counts,
    // otherwise the decoding tests skip.
    static bool have_sigrok() { return std::system("sigrok-cli --version >/dev/null 2>&1") == 0; }

    /// Decoded bytes of one annotation class, in order ("mosi-data" or "miso-data").
    std::vector<std::string> decode(const char* what) {
        // Maps the trace's line names onto SPI roles: SCK clock, SDO as MOSI, SDI as MISO, CS3 as
        // active-low select, mode 0, MSB first; stderr is merged so an error message lands in the
        // returned lines and shows in a failed comparison.
        const std::string cmd =
            "sigrok-cli -I vcd -i '" + path_ +
            "' -P spi:clk=SCK:mosi=SDO:miso=SDI:cs=CS3:cpol=0:cpha=0:bitorder=msb-first:"
            "cs_polarity=active-low -A spi=" +
            what + " 2>&1";
        std::vector<std::string> out;
        // If the shell cannot start, the result stays empty, which fails the caller's comparison.
        FILE* p = ::popen(cmd.c_str(), "r");
        if (p == nullptr)
            return out;
        char line[256];
        while (std::fgets(line, sizeof line, p) != nullptr) {
            std::string s(line);
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
                s.pop_back();
            // Keeps what follows the first ": ", so a line "x: A5" gives "A5"; a line without it
            // is kept whole.
            const auto colon = s.find(": ");
            out.push_back(colon == std::string::npos ? s : s.substr(colon + 2));
        }
        // A nonzero status means sigrok-cli failed; the command is printed so it can be rerun.
        EXPECT_EQ(::pclose(p), 0) << cmd;
        return out;
    }
    std::string file() {
        std::ifstream in(path_);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

TEST_F(VcdTraceTest, HeaderNamesTheLinesAtTenNanoseconds) {
    ASSERT_TRUE(bench().start_trace(path_));
    bench().stop_trace();
    const std::string f = file();
    EXPECT_NE(f.find("$timescale 10 ns $end"), std::string::npos);
    // The spaces on both sides make each name match whole: " CS1 $end" does not match the CS11
    // declaration.
    for (int bit = 0; bit < 16; ++bit) {
        EXPECT_NE(f.find(std::string(" ") + line_name(bit) + " $end"), std::string::npos)
            << line_name(bit);
    }
    EXPECT_STREQ(line_name(0), "SCK");
    EXPECT_STREQ(line_name(3), "CS3");
    EXPECT_STREQ(line_name(11), "CS11");
    EXPECT_STREQ(line_name(12), "GPIOH4");
}

TEST_F(VcdTraceTest, SigrokDecodesTheBytesWrittenAndRead) {
    if (!have_sigrok())
        GTEST_SKIP() << "sigrok-cli is not installed";
    const FT_HANDLE h = open_setup();
    ASSERT_TRUE(bench().start_trace(path_));
    write(h, kWrite05);
    clock_.advance(std::chrono::milliseconds(200));  // the program's waits between writes
    write(h, write_frame(0xA5));
    clock_.advance(std::chrono::seconds(2));
    write(h, cs3({0x11, 0x01, 0x00, 0x3C, 0xC3}));
    write(h, kRead1);
    bench().stop_trace();
    // In the cs3 frame, 0x11, 0x01, 0x00 are the MPSSE command and length (two bytes out on the
    // falling edge), so only 3C and C3 reach the wire; the final 00 goes out while kRead1 reads.
    EXPECT_EQ(decode("mosi-data"), (std::vector<std::string>{"05", "A5", "3C", "C3", "00"}));
    // What the switch sent back: its register before each byte.
    EXPECT_EQ(decode("miso-data"), (std::vector<std::string>{"00", "05", "A5", "3C", "C3"}));
}

TEST_F(VcdTraceTest, TraceStartedAfterIdleTimeKeepsTheFirstByte) {
    if (!have_sigrok())
        GTEST_SKIP() << "sigrok-cli is not installed";
    const FT_HANDLE h = open_setup();
    // The bridge sat idle before the trace began; none of that time may eat into the trace.
    clock_.advance(std::chrono::seconds(3));
    ASSERT_TRUE(bench().start_trace(path_));
    for (std::uint8_t v : {0x01, 0x01, 0x00, 0x04}) {
        write(h, write_frame(v));
        clock_.advance(std::chrono::milliseconds(50));
    }
    bench().stop_trace();
    EXPECT_EQ(decode("mosi-data"), (std::vector<std::string>{"01", "01", "00", "04"}));
}

TEST_F(VcdTraceTest, ReplugGapIsShortenedLikeAnyIdleGap) {
    if (!have_sigrok())
        GTEST_SKIP() << "sigrok-cli is not installed";
    FT_HANDLE h = open_setup();
    ASSERT_TRUE(bench().start_trace(path_));
    write(h, write_frame(0x05));
    bench().unplug(board());
    clock_.advance(std::chrono::seconds(5));
    bench().plug(board());
    EXPECT_EQ(FT_Close(h), FT_OK);
    h = open_setup();
    write(h, write_frame(0x3C));
    bench().stop_trace();
    long last = 0;
    std::istringstream in(file());
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l[0] == '#')
            last = std::stol(l.substr(1));
    }
    // With 10 ns ticks, 100000 ticks are 1 ms, while the 5 s off the bus would be 500000000 ticks
    // if kept.
    EXPECT_LT(last, 100000) << "5 s away from the bus are not kept in the trace";
    EXPECT_EQ(decode("mosi-data"), (std::vector<std::string>{"05", "3C"}));
}

TEST_F(VcdTraceTest, MismatchedEdgeShowsWhatTheSlaveSaw) {
    if (!have_sigrok())
        GTEST_SKIP() << "sigrok-cli is not installed";
    const FT_HANDLE h = open_setup();
    ASSERT_TRUE(bench().start_trace(path_));
    write(h, cs3({0x10, 0x01, 0x00, 0xA5, 0x3C}));
    bench().stop_trace();
    // Opcode 0x10 changes data on the rising edge, the one the switch samples, so each bit lands
    // one clock late: A5 3C, bits 10100101 00111100, arrive as 01010010 10011110, that is 52 9E,
    // and 9E stays in the switch.
    EXPECT_EQ(decode("mosi-data"), (std::vector<std::string>{"52", "9E"}));
    EXPECT_EQ(switches(), 0x9E);
}

TEST_F(VcdTraceTest, EdgesAreOnWholeTicksAndIdleGapsShort) {
    const FT_HANDLE h = open_setup();
    ASSERT_TRUE(bench().start_trace(path_));
    clock_.advance(std::chrono::seconds(2));
    // 0x80 makes DOUT (on SDI) go high at the last falling edge, while SCK changes.
    write(h, write_frame(0x80));
    bench().stop_trace();
    std::istringstream in(file());
    std::vector<long> stamps;
    std::vector<long> sck_changes;
    std::set<char> changed_now;  // lines changed in the current time stamp
    char sdi = '?';
    long now = 0;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l[0] == '#') {
            now = std::stol(l.substr(1));
            stamps.push_back(now);
            changed_now.clear();
        }
        // A two-character line is a scalar change, value then identifier; here A is SCK and C is
        // SDI.
        if (l.size() == 2 && (l[0] == '0' || l[0] == '1')) {
            EXPECT_TRUE(changed_now.insert(l[1]).second)
                << "line " << l[1] << " changes twice at #" << now;
            if (l[1] == 'C')
                sdi = l[0];
        }
        if (l == "0A" || l == "1A")
            sck_changes.push_back(now);
    }
    ASSERT_FALSE(stamps.empty());
    // 5000 ticks are 50 us; the 2 s gap kept whole would be 200000000 ticks.
    EXPECT_LT(stamps.back(), 5000) << "a 2 s idle gap is cut to 10 us";
    // dumpvars, then 16 edges of 8 bits at 1 MHz: 50 ticks apart.
    ASSERT_EQ(sck_changes.size(), 17u);
    // The first interval, from the dumpvars value to the first edge, is no half period, so
    // checking starts at the third entry; 50 ticks of 10 ns are 500 ns, half a 1 MHz period.
    for (std::size_t i = 2; i < sck_changes.size(); ++i) {
        EXPECT_EQ(sck_changes[i] - sck_changes[i - 1], 50);
    }
    EXPECT_EQ(sdi, '1') << "the trace ends with SDI as the pins have it";
    EXPECT_EQ(bench().pin_levels(board()) & pins::SDI, pins::SDI);
}

}  // namespace
}  // namespace veld::sim::test
