// The switch dump and the write/read-back loopback test on the virtual board.

#include "board/diagnostics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/board_state.h"
#include "board/generator.h"
#include "bus/spi.h"
#include "platform/rte/rte.h"
#include "report/report.h"
#include "tests/support/scenario.h"
#include "ui/core/panel_handles.h"
#include "ui/main_uir.h"

namespace {

using veld::sim::FaultKind;
using SwitchDiagnostics = veld::test::Scenario;

TEST_F(SwitchDiagnostics, LoopbackRateFromTheMismatchCount) {
    EXPECT_DOUBLE_EQ(loopback_success_rate(0, 10000), 100.0);
    EXPECT_NEAR(loopback_success_rate(25, 10000), 99.75, 1e-9);
    EXPECT_DOUBLE_EQ(loopback_success_rate(10000, 10000), 0.0);
}

TEST_F(SwitchDiagnostics, LoopbackOnAnIntactPathReportsOneHundredPercent) {
    connect();
    g_board.switchRegister = 0x04;
    open_debug_log();
    rdWrErrRate();
    // The 10000 rounds take 30 s of waits, with the progress on the test's line meanwhile;
    // the result then takes that line.
    EXPECT_EQ(debug_log(), "One minute please...loopback test success rate: 100.00%\n");
    EXPECT_EQ(calls("FT_Read").size(), 10000u);
    // The former byte is written last, so the switch holds it again.
    EXPECT_EQ(g_board.switchRegister, 0x04);
    EXPECT_EQ(bench().switch_state(board_bridge()), 0x04);
}

TEST_F(SwitchDiagnostics, LoopbackLeavesTheGeneratorOnTheRingsPattern) {
    // The generator takes its pattern select when its reset is released. The last rounds
    // hold it in reset and release it with the select low, so without a pulse at the end it
    // would run PRBS7 whatever the ring says.
    for (const int ring : {1, 0}) {
        SCOPED_TRACE(ring);
        bench().reset();
        connect();
        SetCtrlVal(g_panels.main, PANELMAIN_DATA_SELECT, ring);
        InitializeConfig();
        const auto pattern = ring != 0 ? veld::sim::Pattern::Prbs15 : veld::sim::Pattern::Prbs7;
        const veld::sim::PrbsGenerator* generator = bench().generator(board_bridge());
        ASSERT_NE(generator, nullptr);
        ASSERT_EQ(generator->pattern(), pattern);
        const int before = g_board.switchRegister;
        restart_traffic();

        rdWrErrRate();
        EXPECT_TRUE(generator->running());
        EXPECT_FALSE(generator->in_reset());
        EXPECT_EQ(generator->pattern(), pattern);
        EXPECT_EQ(g_board.switchRegister, before);
        EXPECT_EQ(bench().switch_state(board_bridge()), before);
        // The register's byte goes back as the pattern command's pulse: released, asserted
        // for 0.2 s, released.
        const auto writes = written_frames();
        ASSERT_GE(writes.size(), 3u);
        std::vector<std::uint8_t> last;
        for (auto it = writes.end() - 3; it != writes.end(); ++it)
            last.push_back(it->at(9));
        EXPECT_EQ(last, (std::vector<std::uint8_t>{static_cast<std::uint8_t>(before),
                                                   static_cast<std::uint8_t>(before | 1),
                                                   static_cast<std::uint8_t>(before)}));
    }
}

TEST_F(SwitchDiagnostics, LoopbackCountsEveryWrongReadBack) {
    struct Row {
        const char* name;
        std::vector<veld::sim::FaultRule> faults;
        const char* result;
    };
    // One stray byte ahead of the first answer: every read-back from then on is the answer
    // to the round before.
    veld::sim::FaultRule stray = veld::test::Scenario::fault("FT_Write", FaultKind::StrayBytes);
    stray.bytes = {0x77};
    // 25 switch writes lost (the even-numbered writes are the switch writes; the odd ones the
    // read frames): the switch then answers with what the read before left in it.
    std::vector<veld::sim::FaultRule> lostWrites;
    for (std::uint32_t k = 1; k <= 25; ++k) {
        veld::sim::FaultRule lost = veld::test::Scenario::fault("FT_Write");
        lost.after = 2 * (300 * k + 7);
        lostWrites.push_back(lost);
    }
    const Row rows[] = {
        {"every read-back wrong", {stray}, "loopback test success rate: 0.00%\n"},
        {"25 mismatches", lostWrites, "loopback test success rate: 99.75%\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        connect();
        g_board.switchRegister = 0x05;
        bench().faults().clear();
        for (const auto& rule : row.faults)
            bench().faults().add(rule);
        rdWrErrRate();
        EXPECT_STREQ(g_debugOutput.message, row.result);
        EXPECT_EQ(g_board.switchRegister, 0x05);
        EXPECT_EQ(bench().switch_state(board_bridge()), 0x05);
    }
}

TEST_F(SwitchDiagnostics, DumpShowsTheByteReadBackAndTheRegister) {
    connect();
    g_board.switchRegister = 0x04;
    const std::uint8_t other = 0x5A;
    wrt_SPI(1, &other, 3);  // the switch holds a byte the register does not mean
    open_debug_log();
    switchMax14662Dump();
    EXPECT_EQ(debug_log(), "Switch 1: 5a logical 04\n");
    EXPECT_EQ(bench().switch_state(board_bridge()), 0x04) << "the register's byte is written back";

    switchMax14662Dump();
    EXPECT_EQ(debug_log(), "Switch 1: 5a logical 04\nSwitch 1: 04 logical 04\n");
}

TEST_F(SwitchDiagnostics, WithNoBoardOpenNeitherDiagnosticRuns) {
    open_debug_log();
    g_board.switchRegister = 0x04;
    switchMax14662Dump();
    rdWrErrRate();
    EXPECT_EQ(debug_log(),
              "Switch dump not run: no board is open.\n"
              "Loopback test not run: no board is open.\n");
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(g_board.switchRegister, 0x04);
}

}  // namespace
