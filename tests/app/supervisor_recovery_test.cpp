// The supervisor against single, passing bridge failures: a status query that fails once on
// a bridge still held changes nothing, and a board that did not get all of its configuration
// or of a generator command is shown as not good until the next pass has configured it again.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "link/link_state.h"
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

constexpr const char* kLedTooltip = "USB is connected and communicating when green";

struct Indication {
    int led = -1;
    int serialBackground = -1;
    std::string tooltip;
};

Indication indication() {
    Indication shown;
    GetCtrlVal(g_panels.main, PANELMAIN_USB_ALIVE, &shown.led);
    GetCtrlAttribute(g_panels.main, PANELMAIN_SERIAL_NUMBER, ATTR_TEXT_BGCOLOR,
                     &shown.serialBackground);
    char text[300] = {};
    GetCtrlAttribute(g_panels.main, PANELMAIN_USB_ALIVE, ATTR_TOOLTIP_TEXT, text, sizeof text);
    shown.tooltip = text;
    return shown;
}

bool sync_probe_sent() {
    for (const auto& e : door_bench().traffic().entries()) {
        if (door_bridge_op(e) == "FT_Write" &&
            e.data == std::vector<std::uint8_t>{0xAA, 0xAB, 0x87})
            return true;
    }
    return false;
}

// --- A status query that fails on a bridge still held ----------------------------------------

class StatusQueryFailure : public ProgramScenario,
                           public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(StatusQueryFailure, ChangesNothing) {
    std::size_t writesBefore = 0;
    std::uint64_t resetsBefore = 0;
    int ruleId = 0;
    at(1.1, [&] {
        writesBefore = switch_writes().size();
        resetsBefore = bench().generator(board_bridge())->resets();
        // On the USB door the status query's bulk transfer fails, and so do the presence
        // checks' reads.
        FaultRule fails = rule(door_carrier("FT_GetStatus"), FaultKind::Fail, 0, 0, GetParam());
        fails.status = FT_IO_ERROR;
        ruleId = bench().faults().add(fails);
    });
    std::vector<int> leds;
    for (double t = 1.6; t < 5.0; t += 0.5)
        at(t, [&] { leds.push_back(indication().led); });
    EXPECT_EQ(run_program_until(5.0), 0);
    // On the USB door the presence checks' reads go by the same bulk transfer: the check the
    // bridge failed at 2.0 s is made again on each pass to 4.5 s (six), each with the read of
    // its answer and the look at the queue after it.
    const std::uint32_t everyPass = door_sees("FT_GetStatus") ? 7u : 7u + 6u * 2u;
    EXPECT_EQ(bench().faults().fired(ruleId), GetParam() == 1 ? 1u : everyPass)
        << "once, or on every pass from 1.5 s to 4.5 s";
    EXPECT_EQ(switch_writes().size(), writesBefore) << "no new configuration";
    EXPECT_EQ(count_calls("FT_Open"), 1u) << "no re-open";
    EXPECT_EQ(count_calls("FT_Close"), 1u) << "only the exit closes";
    EXPECT_EQ(bench().generator(board_bridge())->resets(), resetsBefore);
    for (int led : leds)
        EXPECT_EQ(led, 1);
}

INSTANTIATE_TEST_SUITE_P(OnceOrOnEveryPass, StatusQueryFailure, ::testing::Values(1u, 0u));

// --- A board that did not get everything meant for it -----------------------------------------

struct Disturbance {
    const char* name;
    std::function<void()> arrange;  ///< before the program starts: schedules and faults
    double notGoodAt;               ///< when the window must show the link as not good (< 0: never)
    bool recovers;                  ///< a recovery pass (with the engine check) follows
};

void PrintTo(const Disturbance& d, std::ostream* os) {
    *os << d.name;
}

class PartialConfiguration : public ProgramScenario,
                             public ::testing::WithParamInterface<Disturbance> {};

TEST_P(PartialConfiguration, IsShownAsNotGoodUntilTheNextPassConfiguresTheBoardAgain) {
    const Disturbance& d = GetParam();
    d.arrange();
    Indication between;
    if (d.notGoodAt >= 0)
        at(d.notGoodAt, [&] { between = indication(); });
    Indication atEnd;
    at(3.9, [&] { atEnd = indication(); });
    EXPECT_EQ(run_program_until(4.0), 0);

    if (d.notGoodAt >= 0) {
        EXPECT_EQ(between.led, 0);
        EXPECT_EQ(between.serialBackground, VAL_LT_GRAY);
        EXPECT_EQ(between.tooltip.rfind(std::string(kLedTooltip) + "\n", 0), 0u)
            << "the LED's tooltip says why: " << between.tooltip;
        EXPECT_GT(between.tooltip.size(), std::string(kLedTooltip).size() + 1);
    }
    EXPECT_EQ(atEnd.led, 1);
    EXPECT_EQ(atEnd.serialBackground, VAL_WHITE);
    EXPECT_EQ(atEnd.tooltip, kLedTooltip);
    EXPECT_EQ(sync_probe_sent(), d.recovers);

    const sim::PrbsGenerator* generator = bench().generator(board_bridge());
    ASSERT_NE(generator, nullptr);
    EXPECT_TRUE(generator->running());
    EXPECT_FALSE(generator->in_reset());
    EXPECT_GT(generator->resets(), 0u) << "reset since its power-up";
    EXPECT_EQ(generator->pattern(), sim::Pattern::Prbs7) << "the ring's pattern";
    EXPECT_EQ(bench().switch_state(board_bridge()), 0x00);
}

void arm(const FaultRule& r) {
    door_bench().faults().add(r);
}

/// At 1.1 s, once the board runs: arm @p r, then the operator presses Reset.
std::function<void()> reset_with(FaultRule r) {
    return [r] {
        hl::at(1.1, [r] {
            arm(r);
            ASSERT_EQ(hl::commit(g_panels.main, PANELMAIN_PRBS_RESET_BUTTON), UIENoError);
        });
    };
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PartialConfiguration,
    ::testing::Values(
        Disturbance{"Healthy", [] {}, -1, false},
        // The set-up block is write 1; the third switch write of the connect is write 4. Cut
        // after 8 bytes, its length field is half sent.
        Disturbance{"ConnectSwitchWriteCutInItsLengthField",
                    [] { arm(rule("FT_Write", FaultKind::ShortWrite, 3, 8)); }, 0.45, true},
        Disturbance{"ConnectSwitchWriteCutBeforeTheReset",
                    [] { arm(rule("FT_Write", FaultKind::ShortWrite, 1, 7)); }, 0.45, true},
        Disturbance{"MpsseModeRefusedDuringTheConnect",
                    [] { arm(rule("FT_SetBitMode", FaultKind::Fail, 1)); }, 0.45, true},
        Disturbance{"LastWriteOfAResetPulseFails", reset_with(rule("FT_Write", FaultKind::Fail, 2)),
                    1.45, true},
        Disturbance{"FirstWriteOfAResetCut",
                    reset_with(rule("FT_Write", FaultKind::ShortWrite, 0, 7)), 1.45, true},
        // With the debug panel open, its refresh finds the board gone, and its recovery opens
        // the bridge again once the board is back: a new power-up that nobody configured.
        Disturbance{
            "BoardPulledWhileTheDebugPanelRefreshes",
            [] {
                hl::at(0.6,
                       [] { ASSERT_EQ(hl::commit(g_panels.main, PANELMAIN_DEBUG), UIENoError); });
                const sim::BridgeId board = door_bench().board_bridge().value_or(-1);
                door_bench().add_event({seconds_to_duration(1.05), sim::PlugAction::Unplug, board});
                door_bench().add_event({seconds_to_duration(1.25), sim::PlugAction::Plug, board});
            },
            1.45, true}),
    [](const ::testing::TestParamInfo<Disturbance>& info) { return info.param.name; });

}  // namespace
}  // namespace veld::test
