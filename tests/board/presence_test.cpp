// The presence check on the virtual board: what it finds for a switch that holds what was
// written, one that lost its register, one without supply (the bridge's inputs pulled either
// way), an SPI mode the switch cannot follow and a bridge that fails, and what it leaves in the
// switch.

#include "board/switch_presence.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "board/board_state.h"
#include "board/switch_register.h"
#include "bus/bus_state.h"
#include "bus/setup.h"
#include "link/board_health.h"
#include "tests/support/scenario.h"

namespace {

using veld::sim::Bench;
using veld::sim::FaultKind;
using SwitchPresence = veld::test::Scenario;

TEST(SwitchAnswer, TheMarkerBehindTheByteWrittenIsTheAnswer) {
    struct Row {
        std::uint8_t written;
        std::uint8_t held;
        std::uint8_t through;
        SwitchAnswer answer;
    };
    const Row rows[] = {
        {0x04, 0x04, kPresenceMarker, SwitchAnswer::Holds},
        {0x00, 0x00, kPresenceMarker, SwitchAnswer::Holds},
        {0x04, 0x00, kPresenceMarker, SwitchAnswer::LostRegister},
        {0xFF, 0xFF, 0xFF, SwitchAnswer::Silent},                  // undriven, pulled high
        {0x00, 0x00, 0x00, SwitchAnswer::Silent},                  // undriven, pulled low
        {0x04, 0x04, kPresenceMarker >> 1, SwitchAnswer::Silent},  // clocked on the wrong edge
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << int{r.written} << " " << int{r.held} << " " << int{r.through});
        EXPECT_EQ(judge_switch_answer(r.written, r.held, r.through), r.answer);
    }
}

TEST_F(SwitchPresence, FindsWhatStandsBehindTheBridgeAndMovesNoOutput) {
    struct Row {
        const char* name;
        std::function<void(Bench&)> before;  ///< done to the board after the byte was written
        std::uint32_t spiModeWord;
        SwitchAnswer answer;
        std::optional<std::uint8_t> holdsAfter;  ///< the switch's outputs after the check
    };
    const auto board = [] { return veld::sim::bench().board_bridge().value_or(-1); };
    const Row rows[] = {
        {"switch holds the byte", [](Bench&) {}, kDefaultSpiModeWord, SwitchAnswer::Holds, 0x04},
        {"supply lost and back: the register is 0x00",
         [&](Bench& b) {
             b.set_switch_supply(board(), false);
             b.set_switch_supply(board(), true);
         },
         kDefaultSpiModeWord, SwitchAnswer::LostRegister, 0x04},
        {"no supply, inputs pulled high", [&](Bench& b) { b.set_switch_supply(board(), false); },
         kDefaultSpiModeWord, SwitchAnswer::Silent, std::nullopt},
        {"no supply, inputs pulled low",
         [&](Bench& b) {
             veld::sim::BenchOptions o = b.options();
             o.undriven_high = false;
             b.set_options(o);
             b.set_switch_supply(board(), false);
         },
         kDefaultSpiModeWord, SwitchAnswer::Silent, std::nullopt},
        {"data out on the rising edge", [](Bench&) {}, 0, SwitchAnswer::Silent, std::nullopt},
        {"the answer lost", [](Bench& b) { b.faults().add(fault("FT_Read", FaultKind::Fail)); },
         kDefaultSpiModeWord, SwitchAnswer::BridgeFailed, 0x04},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bench().reset();
        connect();
        ASSERT_TRUE(mpsse_in_step());
        begin_board_configuration();
        g_bus.spiModeWord = kDefaultSpiModeWord;
        g_board.switchRegister = 0x04;
        send_switch_byte(0x04);
        const std::uint64_t latches =
            bench().bridge(board_bridge())->channel(0).max14662()->latches();
        row.before(bench());
        g_bus.spiModeWord = row.spiModeWord;

        const PresenceCheck check = check_switch_presence();

        EXPECT_EQ(check.answer, row.answer);
        EXPECT_EQ(check.written, 0x04);
        if (row.answer == SwitchAnswer::Holds) {
            EXPECT_EQ(check.heldBefore, 0x04);
            EXPECT_EQ(check.shiftedThrough, kPresenceMarker);
            EXPECT_EQ(bench().bridge(board_bridge())->channel(0).max14662()->latches(),
                      latches + 1);
        }
        if (row.holdsAfter) {
            EXPECT_EQ(bench().switch_state(board_bridge()), row.holdsAfter);
        }
        // Whatever it found, the check marks nothing: what follows is its caller's.
        EXPECT_TRUE(board_configured());
        EXPECT_FALSE(switch_silent());
    }
}

}  // namespace
