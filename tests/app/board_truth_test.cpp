// Board truth: only what may have changed the analog switch writes it again, and the service
// engineer's settings on the debug panel survive. Reads, status queries and set-ups leave the
// switch and the generator alone; a switch that may have changed on a bridge still held is
// written back, reading back what it held, with the reset pulse only where the generator may
// not run what is written; and the debug panel's PRBS boxes show what the switch holds.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/mpsse/mpsse_vocabulary.h"
#include "platform/rte/headless.h"
#include "platform/rte/rte.h"
#include "tests/app/program_scenario.h"
#include "tests/app/scenario_probes.h"
#include "ui/core/panel_handles.h"
#include "ui/main_uir.h"

namespace veld::test {
namespace {

namespace hl = veld::rte::headless;
using sim::FaultKind;
using sim::FaultRule;

constexpr std::uint8_t kResetBit = 0x01;
constexpr std::uint8_t kPatternBit = 0x04;
/// Offset of the clocking command in a switch frame.
constexpr std::size_t kCommandOffset = 6;

int led() {
    return ctrl_int(g_panels.main, PANELMAIN_USB_ALIVE);
}

/// The debug panel's reset and pattern boxes as one switch byte.
std::uint8_t boxes() {
    return static_cast<std::uint8_t>(
        (ctrl_int(g_panels.debug, PANELDEBUG_PRBS_RESET) != 0 ? kResetBit : 0) |
        (ctrl_int(g_panels.debug, PANELDEBUG_PRBS_CTR) != 0 ? kPatternBit : 0));
}

/// The bytes of the first read after @p frame in the bridge API's record.
std::vector<std::uint8_t> answer_after(const sim::TrafficEntry& frame) {
    for (const auto& e : door_bench().traffic().entries()) {
        if (e.seq > frame.seq && e.op == "FT_Read")
            return e.data;
    }
    return {};
}

/// The operator sets a box of the debug panel to @p value.
void set_box(int control, int value) {
    ASSERT_GE(SetCtrlVal(g_panels.debug, control, value), 0);
    ASSERT_EQ(hl::event(g_panels.debug, control, EVENT_COMMIT), UIENoError);
}

void open_debug_panel() {
    ASSERT_EQ(hl::press_key(g_panels.main, "F9"), 1);
}

/// True for a switch frame that also reads back what the switch shifted out.
bool reads_back(const sim::TrafficEntry& frame) {
    return (frame.data.at(kCommandOffset) & mpsse::DO_READ) != 0;
}

struct Snapshot {
    std::size_t switchFrames = 0;
    std::size_t opens = 0;
    std::uint64_t resets = 0;
    std::uint64_t restarts = 0;
};

class BoardTruth : public ProgramScenario {
  protected:
    static sim::PrbsGenerator& generator() { return *bench().generator(board_bridge()); }
    static Snapshot snapshot() {
        return {switch_write_calls().size(), count_calls("FT_Open"), generator().resets(),
                generator().restarts()};
    }
};

// --- Reads, status queries and set-ups ----------------------------------------------------------

struct ReadFault {
    const char* name;
    std::vector<FaultRule> faults;  ///< named by bridge call; mapped to the door's carrier
};

void PrintTo(const ReadFault& f, std::ostream* os) {
    *os << f.name;
}

class ReadFailure : public BoardTruth, public ::testing::WithParamInterface<ReadFault> {};

// With the debug panel open its refresh reads the bridge five times a second: none of its
// failures may reach the switch or the generator, nor take the good link away.
TEST_P(ReadFailure, LeavesTheSwitchAndTheGeneratorAlone) {
    std::vector<FaultRule> rules;
    for (FaultRule r : GetParam().faults) {
        const std::string op = r.op;
        r.op = door_carrier(op);
        if (r.op.empty())
            GTEST_SKIP() << "this door sends nothing of " << op;
        rules.push_back(r);
    }
    Snapshot before;
    std::vector<int> ids;
    at(0.6, [] { open_debug_panel(); });
    at(1.1, [&] {
        before = snapshot();
        for (const FaultRule& r : rules)
            ids.push_back(bench().faults().add(r));
    });
    std::vector<int> leds;
    for (double t = 1.15; t < 4.0; t += 0.1)
        at(t, [&leds] { leds.push_back(led()); });
    EXPECT_EQ(run_program_until(4.0), 0);

    std::uint64_t fired = 0;
    for (int id : ids)
        fired += bench().faults().fired(id);
    EXPECT_GT(fired, 0u) << "the fault reached the program";
    EXPECT_EQ(switch_write_calls().size(), before.switchFrames) << "no switch write";
    EXPECT_EQ(generator().resets(), before.resets) << "the generator was not reset";
    EXPECT_EQ(count_calls("FT_Open"), before.opens) << "the bridge was not opened again";
    EXPECT_FALSE(generator().in_reset());
    for (std::size_t i = 0; i < leds.size(); ++i)
        EXPECT_EQ(leds[i], 1) << "at " << 1.15 + 0.1 * static_cast<double>(i) << " s";
}

FaultRule flaky(const char* op, double probability) {
    FaultRule r = rule(op, FaultKind::Fail, 0, 0, 0);
    r.probability = probability;
    r.seed = 5170;
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    WithTheDebugPanelOpen, ReadFailure,
    ::testing::Values(
        ReadFault{"BusReadAnswerLost", {rule("FT_Read", FaultKind::Fail)}},
        ReadFault{"BusReadAnswerShort", {rule("FT_Read", FaultKind::ShortRead, 0, 1)}},
        // The refresh's read commands, cut after the first.
        ReadFault{"BusReadCommandCut", {rule("FT_Write", FaultKind::ShortWrite, 0, 1)}},
        ReadFault{"BusReadPurgeFails", {rule("FT_Purge", FaultKind::Fail)}},
        ReadFault{"PinLevelReadFails", {rule("FT_GetBitMode", FaultKind::Fail)}},
        ReadFault{"OneReadInFiveFails", {flaky("FT_Read", 0.2)}},
        ReadFault{"EveryReadFails", {rule("FT_Read", FaultKind::Fail, 0, 0, 0)}},
        // The recovery after the failed read sets the bridge up again, and that fails too:
        // the engine is checked and set up on the next pass, the switch is not touched.
        ReadFault{"SetUpFailsAfterAFailedRead",
                  {rule("FT_Read", FaultKind::Fail), rule("FT_SetLatencyTimer", FaultKind::Fail)}}),
    [](const ::testing::TestParamInfo<ReadFault>& info) { return info.param.name; });

// --- Overrides through a recovery without a new open
// ----------------------------------------------

struct Override {
    const char* name;
    int resetBox;
    int patternBox;
};

void PrintTo(const Override& o, std::ostream* os) {
    *os << o.name;
}

class OverrideThroughRecovery : public BoardTruth,
                                public ::testing::WithParamInterface<Override> {};

// A pin command cut short may have clocked the switch: the board is shown as not good and the
// next pass writes back what the program last wrote, the debug panel's overrides included. The
// switch held that value still, so no output changed and the generator is not reset.
TEST_P(OverrideThroughRecovery, IsWrittenBackWithoutAReset) {
    const Override& o = GetParam();
    const auto held = static_cast<std::uint8_t>((o.resetBox != 0 ? kResetBit : 0) |
                                                (o.patternBox != 0 ? kPatternBit : 0));
    at(0.6, [] { open_debug_panel(); });
    at(1.0, [&o] {
        set_box(PANELDEBUG_PRBS_CTR, o.patternBox);
        set_box(PANELDEBUG_PRBS_RESET, o.resetBox);
    });
    Snapshot before;
    int ledAfterCut = -1;
    at(1.4, [&] {
        ASSERT_EQ(bench().switch_state(board_bridge()), held);
        before = snapshot();
        // The pin write reads the lines (write 0), then sets them: that command is cut.
        bench().faults().add(rule("FT_Write", FaultKind::ShortWrite, 1, 2));
        ASSERT_EQ(hl::toggle(g_panels.debug, PANELDEBUG_SCK), UIENoError);
        ledAfterCut = led();
    });
    int ledAfter = -1;
    std::uint8_t boxesAfter = 0xFF;
    at(3.0, [&] {
        ledAfter = led();
        boxesAfter = boxes();
    });
    EXPECT_EQ(run_program_until(3.1), 0);

    EXPECT_EQ(ledAfterCut, 0) << "the switch may have changed";
    EXPECT_EQ(ledAfter, 1);
    EXPECT_EQ(bench().switch_state(board_bridge()), held);
    EXPECT_EQ(boxesAfter, held);
    const std::vector<sim::TrafficEntry> frames = switch_write_calls();
    ASSERT_EQ(frames.size(), before.switchFrames + 1) << "one write-back, no configuration";
    EXPECT_TRUE(reads_back(frames.back()));
    EXPECT_EQ(switch_byte(frames.back()), held);
    EXPECT_EQ(count_calls("FT_Open"), before.opens);
    EXPECT_EQ(generator().resets(), before.resets) << "no reset pulse";
    EXPECT_EQ(generator().restarts(), before.restarts);
    EXPECT_EQ(generator().in_reset(), o.resetBox != 0);
    EXPECT_EQ(generator().pattern_select(), o.patternBox != 0);
    EXPECT_EQ(generator().pattern(), sim::Pattern::Prbs7)
        << "a new pattern select waits for a reset, as the panel says";
}

INSTANTIATE_TEST_SUITE_P(DebugPanel, OverrideThroughRecovery,
                         ::testing::Values(Override{"PatternSelect", 0, 1},
                                           Override{"ResetHeld", 1, 0}, Override{"Both", 1, 1}),
                         [](const ::testing::TestParamInfo<Override>& info) {
                             return info.param.name;
                         });

// --- A write-back where the generator may not run what was written ------------------------------

struct LostWrite {
    const char* name;
    std::uint32_t lost;        ///< which write of the Reset button's three fails
    std::uint8_t heldAfter;    ///< what the switch holds after the button
    std::uint64_t resetsMore;  ///< resets the generator had in all, the write-back's included
};

void PrintTo(const LostWrite& w, std::ostream* os) {
    *os << w.name;
}

class ResetWithALostWrite : public BoardTruth, public ::testing::WithParamInterface<LostWrite> {};

// The register selects PRBS15 through the debug panel; the Reset button's pulse loses a write.
// The next pass writes the register back and follows with the reset pulse: where the switch
// held another value, and where it held the value but the pulse's assert never reached it.
TEST_P(ResetWithALostWrite, IsWrittenBackAndPulsed) {
    const LostWrite& w = GetParam();
    constexpr std::uint8_t kRegister = kPatternBit;
    at(0.6, [] { open_debug_panel(); });
    at(1.0, [] { set_box(PANELDEBUG_PRBS_CTR, 1); });
    Snapshot before;
    int ledAfterButton = -1;
    at(1.4, [&] {
        before = snapshot();
        bench().faults().add(rule("FT_Write", FaultKind::Fail, w.lost));
        ASSERT_EQ(hl::commit(g_panels.main, PANELMAIN_PRBS_RESET_BUTTON), UIENoError);
        EXPECT_EQ(bench().switch_state(board_bridge()), w.heldAfter);
        ledAfterButton = led();
    });
    int ledAfter = -1;
    at(3.0, [&] { ledAfter = led(); });
    EXPECT_EQ(run_program_until(3.1), 0);

    EXPECT_EQ(ledAfterButton, 0);
    EXPECT_EQ(ledAfter, 1);
    const std::vector<sim::TrafficEntry> frames = switch_write_calls();
    ASSERT_GE(frames.size(), 4u);
    const std::size_t first = frames.size() - 4;
    EXPECT_TRUE(reads_back(frames[first])) << "the write-back reads back";
    const std::vector<std::uint8_t> sent{switch_byte(frames[first]), switch_byte(frames[first + 1]),
                                         switch_byte(frames[first + 2]),
                                         switch_byte(frames[first + 3])};
    EXPECT_EQ(sent,
              (std::vector<std::uint8_t>{kRegister, kRegister, kRegister | kResetBit, kRegister}))
        << "the register, then the reset pulse";
    EXPECT_EQ(count_calls("FT_Open"), before.opens);
    EXPECT_EQ(bench().switch_state(board_bridge()), kRegister);
    EXPECT_EQ(generator().resets(), before.resets + w.resetsMore);
    EXPECT_FALSE(generator().in_reset());
    EXPECT_TRUE(generator().running());
    EXPECT_EQ(generator().pattern(), sim::Pattern::Prbs15) << "the register's pattern select";
    // On the bridge API's door the write-back's answer is a call of its own.
    if (door_carrier("FT_GetQueueStatus") == "FT_GetQueueStatus") {
        EXPECT_EQ(answer_after(frames[first]), std::vector<std::uint8_t>{w.heldAfter})
            << "what the switch held";
    }
}

INSTANTIATE_TEST_SUITE_P(
    TheResetButton, ResetWithALostWrite,
    ::testing::Values(LostWrite{"ItsReleaseLost", 2, kPatternBit | kResetBit, 2},
                      LostWrite{"ItsAssertLost", 1, kPatternBit, 1}),
    [](const ::testing::TestParamInfo<LostWrite>& info) { return info.param.name; });

// --- The debug panel shows the switch
// -------------------------------------------------------------

TEST_F(BoardTruth, TheDebugPanelShowsWhatTheSwitchHolds) {
    std::uint8_t afterConnect = 0xFF;
    std::uint8_t afterRing = 0xFF;
    std::uint8_t afterReconnect = 0xFF;
    at(0.6, [&] {
        open_debug_panel();
        afterConnect = boxes();
    });
    at(1.0, [] { ASSERT_EQ(hl::choose(g_panels.main, PANELMAIN_DATA_SELECT, 1), UIENoError); });
    at(1.6, [&] {
        afterRing = boxes();
        // Overrides, then the board pulled and plugged in again: the connect drops them.
        set_box(PANELDEBUG_PRBS_CTR, 0);
        set_box(PANELDEBUG_PRBS_RESET, 1);
        bench().replug(board_bridge());
    });
    at(2.6, [&] { afterReconnect = boxes(); });
    EXPECT_EQ(run_program_until(2.7), 0);
    EXPECT_EQ(afterConnect, 0x00) << "PRBS7, reset released";
    EXPECT_EQ(afterRing, kPatternBit);
    EXPECT_EQ(afterReconnect, kPatternBit) << "the connect configuration with the ring's pattern";
    EXPECT_EQ(bench().switch_state(board_bridge()), kPatternBit);
}

}  // namespace
}  // namespace veld::test
