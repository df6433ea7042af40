// The board behind chip select 3: the MAX14662 switch and the PRBS generator it drives.

#include <algorithm>
#include <numeric>
#include <string>

#include "sim/prbs_generator.h"
#include "sim_test_support.h"

namespace veld::sim::test {
namespace {

class BoardTest : public SimTest {
  protected:
    PrbsGenerator& gen() { return *bench().generator(board()); }
};

TEST_F(BoardTest, WorkedWriteAndReadFrames) {
    const FT_HANDLE h = open_setup();
    EXPECT_EQ(switches(), 0x00) << "power-up";
    write(h, kWrite05);
    EXPECT_EQ(switches(), 0x05);
    EXPECT_TRUE(gen().in_reset());
    EXPECT_TRUE(gen().pattern_select());
    EXPECT_EQ(gen().resets(), 1u);

    write(h, kRead1);
    EXPECT_EQ(read(h, 1), Bytes{0x05});
    // Read-only clocking shifted zeros in, and the CS rise latched them.
    EXPECT_EQ(switches(), 0x00);
    EXPECT_FALSE(gen().in_reset());
    EXPECT_TRUE(gen().running());
    EXPECT_EQ(gen().pattern(), Pattern::Prbs7) << "select was low when the reset let go";
}

struct SequenceCase {
    const char* name;
    Bytes writes;  // one switch byte per write frame
    std::uint64_t resets;
    Pattern pattern;
    bool running;
    std::uint8_t latched;
};

TEST_F(BoardTest, GeneratorFollowsTheSwitchBytes) {
    const SequenceCase cases[] = {
        {"connect with PRBS15: 01 01 00 P P P|1 P",
         {0x01, 0x01, 0x00, 0x04, 0x04, 0x05, 0x04},
         2,
         Pattern::Prbs15,
         true,
         0x04},
        {"connect with PRBS7",
         {0x01, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00},
         2,
         Pattern::Prbs7,
         true,
         0x00},
        {"pattern change without a reset keeps the running pattern",
         {0x04},
         0,
         Pattern::Prbs7,
         true,
         0x04},
        {"reset button: 04 05 04", {0x04, 0x05, 0x04}, 1, Pattern::Prbs15, true, 0x04},
        {"left in reset", {0x05}, 1, Pattern::Prbs7, false, 0x05},
        {"other bits drive nothing", {0xFA}, 0, Pattern::Prbs7, true, 0xFA},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        bench().reset();
        const FT_HANDLE h = open_setup();
        for (std::uint8_t v : c.writes)
            write(h, write_frame(v));
        EXPECT_EQ(switches(), c.latched);
        EXPECT_EQ(gen().resets(), c.resets);
        EXPECT_EQ(gen().pattern(), c.pattern);
        EXPECT_EQ(gen().running(), c.running);
    }
}

TEST_F(BoardTest, LivePatternSelectSwitchesAtOnceWhenModelledSo) {
    BenchOptions o = bench().options();
    o.live_pattern_select = true;
    bench().set_options(o);
    const FT_HANDLE h = open_setup();
    write(h, write_frame(0x04));
    EXPECT_EQ(gen().pattern(), Pattern::Prbs15);
}

TEST_F(BoardTest, IncompleteFramesLatchWhateverTheClockCount) {
    const FT_HANDLE h = open_setup();
    write(h, write_frame(0x35));
    // Three bits 1 1 1 (bit mode, 0x13), then the CS rise.
    write(h, cs3({0x13, 0x02, 0xE0}));
    EXPECT_EQ(switches(), 0xAF);
    EXPECT_EQ(bench().bridge(board())->channel(0).max14662()->frame_clocks(), 3u);
    // No clock at all: the shift register is latched again as it stands.
    write(h, cs3({}));
    EXPECT_EQ(switches(), 0xAF);
}

TEST_F(BoardTest, ClocksWhileDeselectedAreIgnored) {
    const FT_HANDLE h = open_setup();
    write(h, write_frame(0x35));
    write(h, {0x11, 0x00, 0x00, 0xFF});  // CS3 high all along
    write(h, cs3({}));
    EXPECT_EQ(switches(), 0x35);
    // Chip select 4 instead of 3.
    write(h, {0x80, 0xE8, 0xFB, 0x11, 0x00, 0x00, 0xFF, 0x80, 0xF8, 0xFB});
    EXPECT_EQ(switches(), 0x35);
}

TEST_F(BoardTest, FlatlinedGeneratorRestartsOnlyOnAReset) {
    const FT_HANDLE h = open_setup();
    gen().flatline();
    EXPECT_FALSE(gen().running());
    EXPECT_EQ(gen().output_bits(16), std::vector<std::uint8_t>(16, 0));
    write(h, write_frame(0x04));  // pattern change alone
    EXPECT_FALSE(gen().running());
    write(h, write_frame(0x05));
    write(h, write_frame(0x04));
    EXPECT_TRUE(gen().running());
    EXPECT_FALSE(gen().stopped());
    EXPECT_EQ(gen().pattern(), Pattern::Prbs15);
}

TEST_F(BoardTest, PatternsAreMaximalLengthSequences) {
    struct Case {
        std::uint8_t select;
        std::size_t period;
    };
    for (const Case c : {Case{0x00, 127}, Case{0x04, 32767}}) {
        SCOPED_TRACE("period " + std::to_string(c.period));
        bench().reset();
        const FT_HANDLE h = open_setup();
        write(h, write_frame(static_cast<std::uint8_t>(c.select | 0x01)));
        write(h, write_frame(c.select));
        const auto first = gen().output_bits(c.period);
        const auto second = gen().output_bits(c.period);
        EXPECT_EQ(first, second);
        // A maximal sequence of degree n holds 2^(n-1) ones per period and repeats no sooner.
        EXPECT_EQ(std::accumulate(first.begin(), first.end(), std::size_t{0}), (c.period + 1) / 2);
        for (std::size_t d = 1; d < c.period; ++d) {
            if (c.period % d != 0)
                continue;
            auto rotated = first;
            std::rotate(rotated.begin(), rotated.begin() + static_cast<long>(d), rotated.end());
            EXPECT_NE(rotated, first) << "repeats after " << d << " bits";
        }
    }
}

TEST_F(BoardTest, PlugCyclePowersTheBoardUp) {
    const FT_HANDLE h = open_setup();
    write(h, write_frame(0x05));
    bench().replug(board());
    EXPECT_EQ(switches(), 0x00);
    EXPECT_EQ(gen().resets(), 0u);
    EXPECT_TRUE(gen().running());
    EXPECT_EQ(bench().pin_levels(board()), 0xFFFF)
        << "the chip starts on its UART: TXD (SCK), RTS# (SDI, over the switch's DOUT) and "
           "DTR# driven high, every other line an input, pulled up";
}

TEST_F(BoardTest, BridgeWithoutTheBoardHasNoSwitch) {
    bench().clear();
    BridgeSpec s;
    s.board = false;
    const BridgeId id = bench().add_bridge(s);
    const FT_HANDLE h = open_setup();
    write(h, kWrite05);
    EXPECT_FALSE(bench().switch_state(id).has_value());
    EXPECT_EQ(bench().generator(id), nullptr);
    write(h, {0x81});
    EXPECT_EQ(read(h, 1), Bytes{0xFC}) << "SDI floats high";
}

// The switch side has a supply of its own: without it the switch takes no clock and no latch
// and leaves DOUT to the bridge's pull, the generator stops; with it back both start as at
// power-up, the switch at 0x00 and the generator on PRBS7, whatever was written before.
TEST_F(BoardTest, SwitchSideSupplyOffAnswersNothingAndBackStartsAtZero) {
    for (const bool pulledHigh : {true, false}) {
        SCOPED_TRACE(pulledHigh ? "pulled high" : "pulled low");
        bench().reset();
        BenchOptions o = bench().options();
        o.undriven_high = pulledHigh;
        bench().set_options(o);
        const FT_HANDLE h = open_setup();
        write(h, write_frame(0x05));
        write(h, write_frame(0x04));
        ASSERT_EQ(gen().pattern(), Pattern::Prbs15);
        const std::uint64_t latches = bench().bridge(board())->channel(0).max14662()->latches();

        bench().set_switch_supply(board(), false);
        EXPECT_FALSE(bench().switch_powered(board()));
        EXPECT_FALSE(gen().running());
        write(h, write_frame(0x01));
        EXPECT_EQ(bench().bridge(board())->channel(0).max14662()->latches(), latches)
            << "nothing latches without supply";
        write(h, kRead1);
        EXPECT_EQ(read(h, 1), Bytes{static_cast<std::uint8_t>(pulledHigh ? 0xFF : 0x00)})
            << "DOUT is driven by nothing";

        bench().set_switch_supply(board(), true);
        EXPECT_EQ(switches(), 0x00);
        EXPECT_TRUE(gen().running());
        EXPECT_EQ(gen().pattern(), Pattern::Prbs7);
        EXPECT_EQ(gen().resets(), 1u) << "a supply cycle is no reset on the inputs";
        write(h, kRead1);
        EXPECT_EQ(read(h, 1), Bytes{0x00}) << "the register starts at 0x00";
        write(h, write_frame(0x05));
        EXPECT_EQ(switches(), 0x05);
        EXPECT_TRUE(gen().in_reset());
    }
}

TEST_F(BoardTest, SwitchSupplyFromTheBenchFileAndItsEvents) {
    const LoadResult r = bench().load_bench_text(R"(
        [[bridge]]
        serial = "TV5170A7"
        switch_supply = false

        [[event]]
        at = 1.0
        action = "switch_on"
        bridge = 0

        [[event]]
        at = 2.0
        action = "switch_off"
        bridge = "TV5170A7"
    )");
    ASSERT_TRUE(r.ok) << (r.errors.empty() ? "" : r.errors.front());
    EXPECT_FALSE(bench().switch_powered(board()));
    bench().replug(board());
    EXPECT_FALSE(bench().switch_powered(board())) << "the supply does not come with USB";
    clock_.advance(std::chrono::milliseconds(1000));
    bench().poll();
    EXPECT_TRUE(bench().switch_powered(board()));
    clock_.advance(std::chrono::milliseconds(1000));
    bench().poll();
    EXPECT_FALSE(bench().switch_powered(board()));
    EXPECT_EQ(bench().bridge(board())->switch_supply_changes(), 2u);
}

}  // namespace
}  // namespace veld::sim::test
