// Switch register writes and the generator commands on the virtual board.

#include "board/generator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/board_state.h"
#include "board/switch_register.h"
#include "platform/rte/headless.h"
#include "platform/rte/rte.h"
#include "tests/support/scenario.h"
#include "ui/core/panel_handles.h"
#include "ui/main_uir.h"

namespace {

using veld::sim::Pattern;
using veld::test::seconds_of;
namespace headless = veld::rte::headless;

/// One switch write as it went out: the byte and when.
struct SwitchWrite {
    std::uint8_t byte;
    double seconds;
};

class GeneratorCommands : public veld::test::Scenario {
  protected:
    /// Every switch write recorded: 19-byte frames on chip select 3, data byte at offset 9.
    static std::vector<SwitchWrite> switch_writes() {
        std::vector<SwitchWrite> writes;
        for (const auto& call : calls("FT_Write")) {
            if (call.data.size() == 19 && call.data[1] == 0xF0) {
                writes.push_back({call.data[9], seconds_of(call)});
            }
        }
        return writes;
    }
    static std::vector<std::uint8_t> bytes_of(const std::vector<SwitchWrite>& writes) {
        std::vector<std::uint8_t> bytes;
        for (const SwitchWrite& w : writes)
            bytes.push_back(w.byte);
        return bytes;
    }
    /// Waits between consecutive writes, in seconds.
    static std::vector<double> gaps_of(const std::vector<SwitchWrite>& writes) {
        std::vector<double> gaps;
        for (std::size_t i = 1; i < writes.size(); ++i) {
            gaps.push_back(writes[i].seconds - writes[i - 1].seconds);
        }
        return gaps;
    }
    static void expect_gaps(const std::vector<double>& actual,
                            const std::vector<double>& expected) {
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(actual[i], expected[i], 1e-9) << "after write " << i + 1;
        }
    }
    veld::sim::PrbsGenerator& generator() { return *bench().generator(board_bridge()); }
};

TEST_F(GeneratorCommands, EveryConnectSendsSevenSwitchWrites) {
    struct Row {
        int ring;
        std::uint8_t p;
        Pattern pattern;
    };
    const Row rows[] = {{0, 0x00, Pattern::Prbs7}, {1, 0x04, Pattern::Prbs15}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ring);
        // A value set by the program calls no callback: nothing is sent until the connect.
        ASSERT_EQ(SetCtrlVal(g_panels.main, PANELMAIN_DATA_SELECT, row.ring), 0);
        connect();
        EXPECT_TRUE(calls().empty());
        g_board.switchRegister = 0xF2;  // whatever an earlier run left: the connect clears it

        EXPECT_EQ(InitializeConfig(), 0);

        const auto writes = switch_writes();
        const std::uint8_t p = row.p;
        EXPECT_EQ(bytes_of(writes),
                  (std::vector<std::uint8_t>{0x01, 0x01, 0x00, p, p,
                                             static_cast<std::uint8_t>(p | 1), p}));
        expect_gaps(gaps_of(writes), {0.0, 0.05, 0.0, 0.0, 0.05, 0.2});
        EXPECT_EQ(g_board.switchRegister, p);
        EXPECT_EQ(bench().switch_state(board_bridge()), p);
        EXPECT_TRUE(generator().running());
        EXPECT_FALSE(generator().in_reset());
        EXPECT_EQ(generator().pattern(), row.pattern);
    }
}

TEST_F(GeneratorCommands, ChoosingAPatternSendsTheStepAndOnePulse) {
    connect();
    ASSERT_EQ(DisplayPanel(g_panels.main), 0);
    InitializeConfig();
    // Bits other than 0 and 2 keep their state; a reset held from before is released by P.
    g_board.switchRegister = 0x81;
    writeSwitch(1);
    restart_traffic();
    const std::uint64_t resetsBefore = generator().resets();

    ASSERT_EQ(headless::choose(g_panels.main, PANELMAIN_DATA_SELECT, 1), 0);
    auto writes = switch_writes();
    EXPECT_EQ(bytes_of(writes), (std::vector<std::uint8_t>{0x85, 0x84, 0x85, 0x84}));
    expect_gaps(gaps_of(writes), {0.0, 0.05, 0.2});
    EXPECT_EQ(generator().resets(), resetsBefore + 1);
    EXPECT_EQ(generator().pattern(), Pattern::Prbs15);

    restart_traffic();
    ASSERT_EQ(headless::choose(g_panels.main, PANELMAIN_DATA_SELECT, 0), 0);
    writes = switch_writes();
    EXPECT_EQ(bytes_of(writes), (std::vector<std::uint8_t>{0x80, 0x80, 0x81, 0x80}));
    EXPECT_EQ(generator().pattern(), Pattern::Prbs7);
}

TEST_F(GeneratorCommands, ThePatternIsReadFromTheMainPanelWhateverPanelIsPassed) {
    connect();
    ASSERT_EQ(SetCtrlVal(g_panels.main, PANELMAIN_DATA_SELECT, 1), 0);
    EXPECT_EQ(CB_DataSelect(g_panels.debug, 2, EVENT_COMMIT, nullptr, 0, 0), 0);
    EXPECT_EQ(bytes_of(switch_writes()), (std::vector<std::uint8_t>{0x04, 0x04, 0x05, 0x04}));
}

TEST_F(GeneratorCommands, AnyNonZeroRingValueSelectsThePattern) {
    for (const int ring : {1, 2, -1, 0x100})
        EXPECT_EQ(with_pattern(0x01, ring), 0x05) << ring;
    EXPECT_EQ(with_pattern(0xFF, 0), 0xFB);
}

TEST_F(GeneratorCommands, ResetGivesExactlyOnePulsePerCommit) {
    connect();
    ASSERT_EQ(DisplayPanel(g_panels.main), 0);
    InitializeConfig();
    restart_traffic();
    const std::uint64_t resetsBefore = generator().resets();
    for (int commit = 1; commit <= 2; ++commit) {
        ASSERT_EQ(headless::commit(g_panels.main, PANELMAIN_PRBS_RESET_BUTTON), 0);
        EXPECT_EQ(generator().resets(), resetsBefore + static_cast<std::uint64_t>(commit));
    }
    const auto writes = switch_writes();
    EXPECT_EQ(bytes_of(writes), (std::vector<std::uint8_t>{0x00, 0x01, 0x00, 0x00, 0x01, 0x00}));
    expect_gaps(gaps_of(writes), {0.05, 0.2, 0.0, 0.05, 0.2});
    EXPECT_FALSE(generator().in_reset());
}

TEST_F(GeneratorCommands, NothingHappensOnEventsOtherThanCommit) {
    connect();
    ASSERT_EQ(DisplayPanel(g_panels.main), 0);
    const int register0 = g_board.switchRegister;
    const double start = now();
    const int events[] = {EVENT_VAL_CHANGED, EVENT_LEFT_CLICK,    EVENT_LEFT_DOUBLE_CLICK,
                          EVENT_RIGHT_CLICK, EVENT_KEYPRESS,      EVENT_GOT_FOCUS,
                          EVENT_LOST_FOCUS,  EVENT_LEFT_CLICK_UP, EVENT_MOUSE_WHEEL_SCROLL};
    for (const int control : {PANELMAIN_DATA_SELECT, PANELMAIN_PRBS_RESET_BUTTON}) {
        for (const int event : events) {
            EXPECT_EQ(headless::event(g_panels.main, control, event), 0) << event;
        }
    }
    EXPECT_EQ(headless::wheel(g_panels.main, PANELMAIN_DATA_SELECT, 3), 0);
    EXPECT_EQ(headless::right_click(g_panels.main, PANELMAIN_PRBS_RESET_BUTTON), 0);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(g_board.switchRegister, register0);
    EXPECT_DOUBLE_EQ(now(), start) << "no wait either";
}

TEST_F(GeneratorCommands, WithoutABoardTheCommandsRunTheirFullSequence) {
    ASSERT_EQ(DisplayPanel(g_panels.main), 0);
    open_debug_log();
    g_board.switchRegister = 0x05;
    const double start = now();
    ASSERT_EQ(headless::commit(g_panels.main, PANELMAIN_PRBS_RESET_BUTTON), 0);
    EXPECT_NEAR(now() - start, 0.25, 1e-9);
    EXPECT_EQ(g_board.switchRegister, 0x04);
    const auto writes = calls("FT_Write");
    ASSERT_EQ(writes.size(), 3u);
    std::string expected;
    for (const auto& write : writes) {
        EXPECT_NE(write.status, FT_OK);
        expected += "FT Status: " + std::to_string(write.status) + "\n" +
                    "Wrong number of bytes sent.  0 instead of 19.  (wrt_SPI)\n";
    }
    EXPECT_EQ(debug_log(), expected);
}

TEST_F(GeneratorCommands, OnlySwitchOneIsWritten) {
    connect();
    for (const int number : {0, 2, -1})
        writeSwitch(number);
    EXPECT_TRUE(calls().empty());
    g_board.switchRegister = 0x1A5;  // only the low byte goes out
    writeSwitch(1);
    EXPECT_EQ(bytes_of(switch_writes()), std::vector<std::uint8_t>{0xA5});
    EXPECT_EQ(bench().switch_state(board_bridge()), 0xA5);
}

}  // namespace
