// Bench scenarios from TOML: the bench cases as rows, and the loader's defences.

#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "sim/bench_file.h"
#include "sim_test_support.h"

namespace veld::sim::test {
namespace {

// The SimTest fixture plus a helper that lists the serials the simulated bench currently offers.
class BenchFileTest : public SimTest {
  protected:
    std::vector<std::string> listed_serials() {
        std::uint32_t n = 0;
        // The device list is rebuilt before the snapshot is read, so the serials reflect the bench
        // as last loaded.
        EXPECT_EQ(FT_CreateDeviceInfoList(&n), FT_OK);
        std::vector<std::string> out;
        for (const SnapshotNode& node : bench().snapshot()) {
            // SerialNumber is a fixed char array that may lack a terminator, so strnlen caps the
            // read at 16 bytes.
            out.emplace_back(node.info.SerialNumber, strnlen(node.info.SerialNumber, 16));
        }
        return out;
    }
};

// One scenario: a label, its TOML text, the serials expected in listed order, and the file
// position of the board's bridge.
struct ScenarioCase {
    const char* name;
    const char* toml;
    std::vector<std::string> serials;  // listed, in order
    int board_index;                   // position of the board's bridge in the file, or -1
};

TEST_F(BenchFileTest, ScenariosDescribeTheBench) {
    // A bridge with no board key counts as the board, as in the third case. The fifth case's
    // single serial is listed twice, with A and B appended. An empty file gives no bridges and no
    // board.
    const ScenarioCase cases[] = {
        {"no bridge", "", {}, -1},
        {"a bridge without the board",
         R"([[bridge]]
            description = "USB Serial Converter"
            serial = "FT0001"
            board = false)",
         {"FT0001"},
         -1},
        {"the board second in order",
         R"([[bridge]]
            description = "Other"
            serial = "FT0001"
            board = false
            [[bridge]]
            serial = "TV5170B2")",
         {"FT0001", "TV5170B2"},
         1},
        {"an unplugged bridge is not listed",
         R"([[bridge]]
            serial = "TV5170A7"
            plugged = false
            [[bridge]]
            serial = "FT0002"
            board = false)",
         {"FT0002"},
         0},
        {"an FT2232H",
         R"([[bridge]]
            type = "FT2232H"
            serial = "DUAL1"
            description = "Dual RS232-HS"
            board = false)",
         {"DUAL1A", "DUAL1B"},
         -1},
    };
    for (const ScenarioCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case loads over the bench the previous case left behind, so a correct load must
        // replace it fully.
        const LoadResult r = bench().load_bench_text(c.toml);
        ASSERT_TRUE(r.ok) << (r.errors.empty() ? "" : r.errors.front());
        EXPECT_EQ(listed_serials(), c.serials);
        const auto ids = bench().bridge_ids();
        if (c.board_index < 0) {
            EXPECT_FALSE(bench().board_bridge().has_value());
        } else {
            // In the unplugged case the board is bridge 0 although its serial is missing from the
            // list, so the board's position goes by file order, not by listing.
            EXPECT_EQ(bench().board_bridge(), ids.at(static_cast<std::size_t>(c.board_index)));
        }
    }
}

TEST_F(BenchFileTest, FaultsEventsAndOptionsFromTheFile) {
    // The file sets options, one bridge, two faults and one timed event, and the checks below read
    // each of them back.
    const LoadResult r = bench().load_bench_text(R"(
        [options]
        latency_hold = false
        receiver_sees_new_level = true
        bitmode_reset = "keep"
        library_version = "3.01.15"
        driver_version = 0x00021236

        [[bridge]]
        serial = "TV5170A7"
        handle_field = -1

        [[fault]]
        op = "FT_Write"
        bridge = "TV5170A7"
        kind = "unplug"
        after = 2

        [[fault]]
        op = "FT_GetQueueStatus"
        kind = "fail"
        status = "FT_OTHER_ERROR"
        always = true

        [[event]]
        at = 1.5
        action = "replug"
        bridge = 0
    )");
    ASSERT_TRUE(r.ok) << (r.errors.empty() ? "" : r.errors.front());
    EXPECT_FALSE(bench().options().latency_hold) << "a bench may switch the hold off";
    EXPECT_TRUE(bench().options().engine.receiver_sees_new_level);
    EXPECT_EQ(bench().options().bitmode_reset, BitModeReset::KeepPins);
    // 3.01.15 packs each part as two hex digits, giving 0x00030115.
    EXPECT_EQ(bench().options().library_version, 0x00030115u);
    EXPECT_EQ(bench().faults().size(), 2u);
    ASSERT_TRUE(bench().next_event().has_value());
    // Event times are measured from the clock at load: at = 1.5 means 1500 ms after now.
    EXPECT_EQ(*bench().next_event(), clock_.now() + std::chrono::milliseconds(1500));

    std::uint32_t n = 0;
    ASSERT_EQ(FT_CreateDeviceInfoList(&n), FT_OK);
    // handle_field = -1 in the file appears as the listed device's ftHandle.
    EXPECT_EQ(bench().snapshot().at(0).info.ftHandle, -1);
    const FT_HANDLE h = open_setup();  // the set-up block is write 1
    // Write 2 succeeds because after = 2 lets two writes through; the third write then fails as
    // the bridge unplugs.
    write(h, kWrite05);
    std::uint32_t done = 0;
    EXPECT_EQ(FT_Write(h, kWrite05.data(), 19, &done), FT_IO_ERROR) << "unplugged at write 3";
    EXPECT_EQ(FT_GetQueueStatus(h, &n), FT_IO_ERROR);
}

// One bad file, and text that at least one of its error messages must contain.
struct ErrorCase {
    const char* name;
    const char* toml;
    const char* mentions;
};

TEST_F(BenchFileTest, BadFilesAreReportedAndChangeNothing) {
    // Built at run time, and they must outlive the cases table, which keeps only pointers from
    // their c_str().
    const std::string long_description(64, 'x');
    const std::string too_long = "[[bridge]]\ndescription = \"" + long_description + "\"\n";
    std::string deep = "[[bridge]]\na";
    // Builds a single key of 32000 dotted parts, far past the 64 levels named in the expected
    // message.
    for (int part = 1; part < 32000; ++part)
        deep += ".a";
    deep += " = 1\n";
    const ErrorCase cases[] = {
        {"not TOML", "[[bridge]\nserial = ", "line 1"},
        {"unknown key", "[[bridge]]\nserail = \"X\"", "serail"},
        {"unknown table", "[bench]\nx = 1", "bench"},
        {"description of 64 characters", too_long.c_str(), "description"},
        {"FT2232H serial of 16 characters",
         "[[bridge]]\ntype = \"FT2232H\"\nserial = \"0123456789ABCDEF\"", "serial"},
        {"unknown type", "[[bridge]]\ntype = \"FT4232H\"", "type"},
        {"location out of range", "[[bridge]]\nlocation = -1", "location"},
        {"board not a boolean", "[[bridge]]\nboard = \"yes\"", "board"},
        {"bridge written as a table", "[bridge]\nserial = \"X\"", "[[bridge]]"},
        {"unknown fault kind", "[[fault]]\nop = \"FT_Read\"\nkind = \"explode\"", "explode"},
        {"fault without op", "[[fault]]\nkind = \"fail\"", "op"},
        {"probability above 1", "[[fault]]\nop = \"*\"\nprobability = 2.0", "probability"},
        {"stray byte above 255", "[[fault]]\nop = \"*\"\nbytes = [1, 300]", "bytes"},
        {"unknown status name", "[[fault]]\nop = \"*\"\nstatus = \"FT_MAYBE\"", "FT_MAYBE"},
        {"fault on a serial not in the file",
         "[[bridge]]\nserial = \"A\"\n[[fault]]\nop = \"*\"\nbridge = \"B\"", "\"B\""},
        {"event on a bridge number not in the file",
         "[[event]]\nat = 1.0\naction = \"unplug\"\nbridge = 0", "bridge number 0"},
        {"event with a negative time",
         "[[bridge]]\n[[event]]\nat = -1\naction = "
         "\"unplug\"\nbridge = 0",
         "at"},
        {"bad version", "[options]\nlibrary_version = \"3.2.1.0\"", "library_version"},
        {"unknown bit-mode reset", "[options]\nbitmode_reset = \"float\"", "bitmode_reset"},
        // 64 KB: unmeasured, the parser's tree would overflow the stack.
        {"dotted key of 32000 parts", deep.c_str(),
         "line 2: keys, tables and arrays nested more than 64 levels deep"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset before each load. The check that only the default serial is listed then shows that
        // a failed load leaves the default bench unchanged.
        bench().reset();
        const LoadResult r = bench().load_bench_text(c.toml);
        EXPECT_FALSE(r.ok);
        ASSERT_FALSE(r.errors.empty());
        bool mentioned = false;
        // Any error in the list may carry the expected text; the first error is printed if none
        // does.
        for (const std::string& e : r.errors)
            mentioned = mentioned || e.find(c.mentions) != e.npos;
        EXPECT_TRUE(mentioned) << r.errors.front();
        EXPECT_EQ(listed_serials(), std::vector<std::string>{kDefaultSerial})
            << "the bench stays as it was";
    }
}

TEST_F(BenchFileTest, UsbDelayRulesFromTheFile) {
    using std::chrono::microseconds;
    struct Case {
        const char* toml;
        bool ok;
        TransferDelayRule rule;  ///< when ok
    };
    // Empty text keeps the default rule, and late_ms is converted to microseconds, so 2.5 becomes
    // 2500. The failing cases are a negative time, a chance above 1, more than 1000 ms late, an
    // unknown key, and usb_delay given as a value instead of a table.
    const Case cases[] = {
        {"", true, TransferDelayRule{}},
        {"[usb_delay]\nfixed_us = 0\nrandom_us = 0", true,
         TransferDelayRule{.fixed = {}, .random = {}}},
        {"[usb_delay]\nfixed_us = 200\nrandom_us = 100\nlate_ms = 2.5\nlate_chance = 0.01\n"
         "seed = 9",
         true,
         TransferDelayRule{.fixed = microseconds(200),
                           .random = microseconds(100),
                           .late_chance = 0.01,
                           .late = microseconds(2500),
                           .seed = 9}},
        {"[usb_delay]\nfixed_us = -1", false, {}},
        {"[usb_delay]\nlate_chance = 1.5", false, {}},
        {"[usb_delay]\nlate_ms = 1001", false, {}},
        {"[usb_delay]\njitter_us = 5", false, {}},
        {"usb_delay = 5", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toml);
        BenchDescription d;
        // parse_bench_text only fills the description and does not load the simulated bench, so
        // these cases need no reset.
        const LoadResult r = parse_bench_text(c.toml, d);
        EXPECT_EQ(r.ok, c.ok);
        if (c.ok) {
            EXPECT_TRUE(d.options.usb_delay == c.rule);
        }
    }
}

TEST_F(BenchFileTest, MissingFileIsAnError) {
    const LoadResult r = bench().load_bench_file("/nonexistent/bench.toml");
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_NE(r.errors[0].find("cannot open"), std::string::npos);
}

TEST_F(BenchFileTest, VersionWords) {
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t word;
    };
    // Each of the three parts becomes two hex digits: 3.1.15 gives 0x00030115 and 1.5.0 gives
    // 0x00010500. Text fails with other than three parts, an empty part, a three-digit part or a
    // letter.
    const Case cases[] = {
        {"3.02.16", true, 0x00030216},
        {"3.1.15", true, 0x00030115},
        {"1.5.0", true, 0x00010500},
        {"3.02", false, 0},
        {"3.02.16.1", false, 0},
        {"3..16", false, 0},
        {"3.02.165", false, 0},
        {"x.02.16", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t w = 0;
        EXPECT_EQ(parse_version_word(c.text, w), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(w, c.word) << c.text;
        }
    }
}

TEST_F(BenchFileTest, MangledFilesNeverCrashTheParser) {
    const std::string seed = R"([options]
latency_hold = true
[[bridge]]
description = "VELD_5170-EV"
serial = "TV5170A7"
type = "FT2232H"
[[fault]]
op = "FT_Write"
kind = "stray_bytes"
bytes = [1, 2, 3]
[[event]]
at = 0.5
action = "unplug"
bridge = 0
)";
    // A fixed seed means every run produces the same 2000 mangled variants, so a failure repeats.
    std::mt19937 rng(5170);
    int accepted = 0;
    for (int round = 0; round < 2000; ++round) {
        std::string text = seed;
        // One to four edits, each of which inserts a random byte, erases up to eight bytes, or
        // overwrites one byte. The position may equal the size, which makes an insert append.
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t pos = rng() % (text.size() + 1);
            switch (rng() % 3) {
                case 0:
                    text.insert(pos, 1, static_cast<char>(rng() % 256));
                    break;
                case 1:
                    // Erase and overwrite need a position inside the text, so at the end they do
                    // nothing.
                    if (pos < text.size())
                        text.erase(pos, 1 + rng() % 8);
                    break;
                default:
                    if (pos < text.size())
                        text[pos] = static_cast<char>(rng() % 256);
                    break;
            }
        }
        BenchDescription d;
        const LoadResult r = parse_bench_text(text, d);
        // A result must be ok exactly when it carries no errors.
        EXPECT_EQ(r.ok, r.errors.empty());
        if (r.ok) {
            ++accepted;
            // Accepted benches must still keep every description and serial within the loader's
            // limits.
            for (const BridgeSpec& b : d.bridges) {
                EXPECT_LE(b.description.size(), kMaxDescription);
                EXPECT_LE(b.serial.size(), kMaxSerial);
            }
        }
    }
    // Guards against a parser that rejects everything, which would pass the checks above without
    // testing them.
    EXPECT_GT(accepted, 0) << "some mangled files are still valid benches";
}

}  // namespace
}  // namespace veld::sim::test

// The example bench the veld5170-sim package ships loads as its comment says.
TEST(ShippedExampleBench, LoadsWithItsBridgesFaultAndEvents) {
    // The path comes from the VELD_EXAMPLE_BENCH macro, and the whole file is read into a string
    // before parsing.
    std::ifstream in(VELD_EXAMPLE_BENCH);
    ASSERT_TRUE(in) << VELD_EXAMPLE_BENCH;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    veld::sim::BenchDescription bench;
    const veld::sim::LoadResult r = veld::sim::parse_bench_text(text, bench);
    ASSERT_TRUE(r.ok) << (r.errors.empty() ? "" : r.errors.front());
    ASSERT_EQ(bench.bridges.size(), 2u);
    EXPECT_FALSE(bench.bridges[0].board);
    EXPECT_TRUE(bench.bridges[1].board);
    EXPECT_EQ(bench.bridges[1].description, "VELD_5170-EV");
    EXPECT_EQ(bench.faults.size(), 1u);
    EXPECT_EQ(bench.events.size(), 2u);
}
