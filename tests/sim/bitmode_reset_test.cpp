// The chip's reset bit mode: the lines go back to the UART (TXD high, RTS# and DTR# driven,
// the rest inputs on their pull-ups) until MPSSE commands set them again. On the board's pin
// map that puts SCK high and lets chip select 3 float high.

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "sim/vcd_writer.h"
#include "sim_test_support.h"

namespace veld::sim::test {
namespace {

class BitModeResetTest : public SimTest {
  protected:
    void use(BitModeReset model) {
        bench().reset();
        BenchOptions o = bench().options();
        o.bitmode_reset = model;
        bench().set_options(o);
    }
    Channel& channel() { return bench().bridge(board())->channel(0); }
    std::uint8_t pins(FT_HANDLE h) {
        std::uint8_t p = 0;
        EXPECT_EQ(FT_GetBitMode(h, &p), FT_OK);
        return p;
    }
};

TEST_F(BitModeResetTest, TheLinesInTheResetModeFollowTheModel) {
    struct Row {
        const char* name;
        BitModeReset model;
        std::uint8_t pins;        ///< ADBUS levels in the reset mode
        std::uint8_t directions;  ///< ADBUS directions in the reset mode
    };
    const Row rows[] = {
        // TXD (SCK) and the undriven RTS#, DTR# high; SDO, CS3 and the rest on pull-ups.
        {"the chip's UART", BitModeReset::UartPins, 0xFF, 0x15},
        // Idle levels stay; SDI shows the switch's DOUT (bit 7 of 0x35).
        {"the lines kept", BitModeReset::KeepPins, 0xF8, 0xFB},
        // Every line floats high except SDI, which the switch drives low.
        {"the lines released", BitModeReset::ReleasePins, 0xFB, 0x00},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        use(row.model);
        const FT_HANDLE h = open_setup();
        write(h, write_frame(0x35));
        ASSERT_EQ(FT_SetBitMode(h, 0, FT_BITMODE_RESET), FT_OK);
        EXPECT_EQ(pins(h), row.pins);
        EXPECT_EQ(channel().bus.directions() & 0xFF, row.directions);
        EXPECT_EQ(channel().bus.directions() >> 8, row.model == BitModeReset::KeepPins ? 0xCF : 0);
        // Entering MPSSE mode changes nothing until its own pin commands do.
        ASSERT_EQ(FT_SetBitMode(h, 0, FT_BITMODE_MPSSE), FT_OK);
        EXPECT_EQ(pins(h), row.pins);
        write(h, kSetup);
        EXPECT_EQ(pins(h), 0xF8);
        EXPECT_EQ(channel().bus.directions(), 0xCFFB);
        EXPECT_EQ(switches(), 0x35) << "no wrong value latched across the reset";
        EXPECT_EQ(FT_Close(h), FT_OK);
    }
}

TEST_F(BitModeResetTest, APowerUpStartsInTheResetModeOnTheUart) {
    use(BitModeReset::UartPins);
    const FT_HANDLE h = open();
    EXPECT_EQ(pins(h), 0xFF);
    EXPECT_EQ(channel().bus.directions(), 0x0015);
    EXPECT_EQ(switches(), 0x00);
}

// A reset in the middle of a frame lets chip select 3 rise on its pull-up, and the switch
// latches the bits it has taken: what the program's recovery must write over.
TEST_F(BitModeResetTest, AResetInsideAFrameLatchesWhatTheSwitchHeldOnlyOnTheUart) {
    const Bytes cut = {0x80, 0xF0, 0xFB, 0x82, 0x0F, 0xCF, 0x13, 0x03, 0xA0};  // CS low, 4 bits
    for (const BitModeReset model : {BitModeReset::UartPins, BitModeReset::KeepPins}) {
        SCOPED_TRACE(model == BitModeReset::UartPins ? "UART" : "kept");
        use(model);
        const FT_HANDLE h = open_setup();
        write(h, write_frame(0x35));
        write(h, cut);
        ASSERT_EQ(FT_SetBitMode(h, 0, FT_BITMODE_RESET), FT_OK);
        EXPECT_EQ(switches(), model == BitModeReset::UartPins ? 0x5A : 0x35);
        EXPECT_EQ(FT_Close(h), FT_OK);
    }
}

// The trace shows the lines as the chip drives them: SCK up with the reset, down again with
// the set-up, chip select 3 high throughout.
TEST_F(BitModeResetTest, TheTraceShowsTheResetModesLines) {
    use(BitModeReset::UartPins);
    const std::string path =
        ::testing::TempDir() + "veld_bitmode_" + std::to_string(::getpid()) + ".vcd";
    const FT_HANDLE h = open_setup();
    write(h, write_frame(0x35));
    ASSERT_TRUE(bench().start_trace(path));
    ASSERT_EQ(FT_SetBitMode(h, 0, FT_BITMODE_RESET), FT_OK);
    clock_.advance(std::chrono::milliseconds(1));
    ASSERT_EQ(FT_SetBitMode(h, 0, FT_BITMODE_MPSSE), FT_OK);
    write(h, kSetup);
    bench().stop_trace();

    std::ifstream in(path);
    std::map<std::string, std::string> names;  // VCD identifier -> line name
    std::map<std::string, std::string> seen;   // line name -> levels written, in order
    bool values = false;
    for (std::string l; std::getline(in, l);) {
        std::istringstream words(l);
        std::string w, size, id, name;
        words >> w;
        if (w == "$var" && (words >> w >> size >> id >> name))
            names[id] = name;
        else if (w == "$end" || w == "$enddefinitions")
            values = values || w == "$enddefinitions";
        else if (values && (l[0] == '0' || l[0] == '1') && names.count(l.substr(1)) != 0)
            seen[names[l.substr(1)]] += l[0];
    }
    std::remove(path.c_str());
    EXPECT_EQ(seen["SCK"], "010") << "idle low, TXD high in the reset mode, low after the set-up";
    EXPECT_EQ(seen["CS3"], "1") << "chip select never asserted";
    EXPECT_EQ(switches(), 0x35);
}

}  // namespace
}  // namespace veld::sim::test
