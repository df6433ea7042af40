// Writing the switch back after something may have changed it on a bridge still held: what is
// written, and when the reset pulse follows.

#include "board/switch_write_back.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "board/board_state.h"
#include "board/switch_register.h"
#include "bus/setup.h"
#include "bus/spi.h"
#include "link/board_health.h"
#include "platform/mpsse/mpsse_vocabulary.h"
#include "tests/support/scenario.h"

namespace {

using veld::sim::FaultRule;
using SwitchWriteBack = veld::test::Scenario;

/// Offsets in a one-byte switch frame: the clocking command and the byte.
constexpr std::size_t kCommand = 6;
constexpr std::size_t kByte = 9;

struct Row {
    const char* name;
    std::uint8_t reg;         ///< what the program last wrote
    std::uint8_t switchHeld;  ///< what the switch holds when the write-back comes
    int losses;               ///< frames lost since the switch last held what was written
    int edgeInDoubt;
    std::optional<FaultRule> fault;
    bool pulse;
};

TEST_F(SwitchWriteBack, WritesTheRegisterAndPulsesOnlyWhereTheGeneratorMayBeOff) {
    FaultRule answerLost = fault("FT_Read");
    const Row rows[] = {
        {"the switch held the register", 0x04, 0x04, 1, 0, {}, false},
        {"the switch held another byte", 0x04, 0x05, 1, 0, {}, true},
        {"an edge of the generator's inputs may have missed it", 0x04, 0x04, 1, 1, {}, true},
        {"two frames lost: each may have latched something", 0x04, 0x04, 2, 0, {}, true},
        {"the answer lost: what the switch held is not known", 0x00, 0x00, 1, 0, answerLost, true},
        {"the register holds the generator in reset", 0x05, 0x04, 2, 1, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bench().reset();
        connect();
        ASSERT_TRUE(mpsse_in_step());
        begin_board_configuration();
        g_board.switchRegister = row.reg;
        send_switch_byte(row.reg);
        // What reached the switch behind the program's back, and the losses that left it in doubt.
        const std::uint8_t held = row.switchHeld;
        wrt_SPI(1, &held, 3);
        for (int i = 0; i < row.losses; ++i)
            mark_board_unconfigured("a frame lost");
        g_board.edgeInDoubt = row.edgeInDoubt;
        if (row.fault)
            bench().faults().add(*row.fault);
        restart_traffic();

        EXPECT_TRUE(write_switch_back());

        const auto frames = written_frames();
        EXPECT_EQ(frames.size(), row.pulse ? 4u : 1u);
        if (frames.empty())
            continue;
        EXPECT_NE(frames[0][kCommand] & mpsse::DO_READ, 0) << "the first reads back";
        std::vector<std::uint8_t> sent;
        for (const auto& f : frames)
            sent.push_back(f.at(kByte));
        const std::uint8_t r = row.reg;
        const auto withReset = static_cast<std::uint8_t>(r | 0x01);
        const std::vector<std::uint8_t> expected =
            row.pulse ? std::vector<std::uint8_t>{r, r, withReset, r}
                      : std::vector<std::uint8_t>{r};
        EXPECT_EQ(sent, expected);
        EXPECT_EQ(bench().switch_state(board_bridge()), r);
        EXPECT_EQ(g_board.switchHeld, r);
        EXPECT_TRUE(board_configured());
        EXPECT_EQ(switch_losses(), 0);
        EXPECT_EQ(g_board.edgeInDoubt, 0);
    }
}

TEST_F(SwitchWriteBack, AWriteBackThatIsLostLeavesTheSwitchInDoubt) {
    connect();
    ASSERT_TRUE(mpsse_in_step());
    begin_board_configuration();
    g_board.switchRegister = 0x04;
    send_switch_byte(0x04);
    mark_board_unconfigured("a frame lost");
    g_board.edgeInDoubt = 1;
    bench().faults().add(fault("FT_Write"));
    restart_traffic();

    EXPECT_FALSE(write_switch_back());
    EXPECT_FALSE(board_configured());
    EXPECT_EQ(switch_losses(), 2) << "the next write-back counts this loss too";
    EXPECT_EQ(g_board.edgeInDoubt, 1);
    EXPECT_EQ(g_board.switchHeld, kSwitchUnknown);
    EXPECT_EQ(calls("FT_Write").size(), 1u) << "no pulse after a lost write-back";
}

}  // namespace
