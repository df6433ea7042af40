// The MPSSE set-up on the virtual board.

#include "bus/setup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bus/bus_state.h"
#include "link/discovery.h"
#include "platform/rte/headless.h"
#include "sim/channel.h"
#include "tests/bus/setup_block.h"
#include "tests/support/scenario.h"

namespace {

using veld::sim::FaultKind;
namespace headless = veld::rte::headless;
using MpsseSetup = veld::test::Scenario;

using veld::test::kSetupBlock;

TEST_F(MpsseSetup, SendsTheTwelveBytesAfterTheTwoBitModeCalls) {
    ASSERT_EQ(init_usb(), 1);
    open_debug_log();
    restart_traffic();
    init_SPI();

    const std::vector<std::string> expected{
        "FT_ResetDevice",    "FT_GetQueueStatus", "FT_SetUSBParameters",
        "FT_SetChars",       "FT_SetTimeouts",    "FT_SetLatencyTimer",
        "FT_SetFlowControl", "FT_SetBreakOff",    "FT_SetBitMode",
        "FT_SetBitMode",     "FT_Write",          "FT_GetQueueStatus"};
    EXPECT_EQ(call_names(), expected);
    const auto modes = calls("FT_SetBitMode");
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].values, (decltype(modes[0].values){{"mask", 0}, {"mode", 0}}));
    EXPECT_EQ(modes[1].values, (decltype(modes[1].values){{"mask", 0}, {"mode", 2}}));
    EXPECT_EQ(written_frames(), std::vector<std::vector<std::uint8_t>>{kSetupBlock});
    for (const auto& call : calls())
        EXPECT_EQ(call.status, FT_OK) << call.op;

    const auto all = calls();
    EXPECT_NEAR(veld::test::seconds_of(all[1]) - veld::test::seconds_of(all[0]), 0.003, 1e-9);
    EXPECT_NEAR(veld::test::seconds_of(all[11]) - veld::test::seconds_of(all[10]), 0.003, 1e-9);

    const veld::sim::MpsseEngine* engine = bench().engine(board_bridge());
    ASSERT_NE(engine, nullptr);
    EXPECT_DOUBLE_EQ(engine->sck_hz(), 1e6);
    EXPECT_FALSE(engine->three_phase());
    EXPECT_FALSE(engine->adaptive_clock());
    EXPECT_EQ(g_bus.lowDriveEnable, 1);
    EXPECT_EQ(g_bus.highDriveEnable, 1);
    EXPECT_EQ(debug_log(), "");
}

TEST_F(MpsseSetup, UsbParametersAreTheBoardsOwn) {
    using Values = std::vector<std::pair<std::string_view, std::int64_t>>;
    struct Row {
        const char* op;
        Values values;
    };
    const Row rows[] = {
        {"FT_SetUSBParameters", {{"in", 256}, {"out", 256}}},
        {"FT_SetChars",
         {{"event_char", 0}, {"event_enabled", 0}, {"error_char", 0}, {"error_enabled", 0}}},
        {"FT_SetTimeouts", {{"read_ms", 3000}, {"write_ms", 3000}}},
        {"FT_SetLatencyTimer", {{"ms", 2}}},
        {"FT_SetFlowControl", {{"flow", 0}, {"xon", 0}, {"xoff", 0}}},
    };
    ASSERT_EQ(init_usb(), 1);
    restart_traffic();
    init_SPI();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.op);
        const auto made = calls(row.op);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].values, row.values);
        EXPECT_EQ(made[0].status, FT_OK);
    }
    const veld::sim::Channel& channel = bench().bridge(board_bridge())->channel(0);
    EXPECT_FALSE(channel.settings.event_char_on);
    EXPECT_FALSE(channel.settings.error_char_on);
    EXPECT_EQ(channel.settings.latency_ms, 2);
}

TEST_F(MpsseSetup, BytesWaitingBeforeAreDroppedSilently) {
    ASSERT_EQ(init_usb(), 1);
    open_debug_log();
    veld::sim::FaultRule stray = fault("FT_GetQueueStatus", FaultKind::StrayBytes);
    stray.bytes = {0x11, 0x22, 0x33};
    bench().faults().add(stray);
    restart_traffic();
    init_SPI();
    const auto reads = calls("FT_Read");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].data, stray.bytes);
    EXPECT_EQ(debug_log(), "");
}

TEST_F(MpsseSetup, BytesLeftAfterTheBlockAreReportedWithBothCounts) {
    struct Row {
        const char* name;
        std::uint32_t shortRead;  ///< 0: the drain reads everything
        const char* report;
    };
    const Row rows[] = {
        {"all drained", 0,
         "There was unexpected data in the receive buffer after initialization: 3 bytes out of "
         "3.\n"},
        {"short drain", 1,
         "There was unexpected data in the receive buffer after initialization: 1 bytes out of "
         "3.\n"},
    };
    ASSERT_EQ(init_usb(), 1);
    open_debug_log();
    std::string log;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bench().faults().clear();
        veld::sim::FaultRule stray = fault("FT_GetQueueStatus", FaultKind::StrayBytes);
        stray.after = 1;  // the check after the block
        stray.bytes = {0xFA, 0xAA, 0x00};
        bench().faults().add(stray);
        if (row.shortRead != 0) {
            veld::sim::FaultRule shortRead = fault("FT_Read", FaultKind::ShortRead);
            shortRead.limit = row.shortRead;
            bench().faults().add(shortRead);
        }
        init_SPI();
        log += row.report;
        EXPECT_EQ(debug_log(), log);
    }
}

TEST_F(MpsseSetup, WithNoBridgeOpenItCompletesSilentlyAndSetsTheFlags) {
    open_debug_log();
    init_SPI();
    EXPECT_FALSE(calls().empty());
    for (const auto& call : calls())
        EXPECT_NE(call.status, FT_OK) << call.op;
    EXPECT_EQ(g_bus.lowDriveEnable, 1);
    EXPECT_EQ(g_bus.highDriveEnable, 1);
    EXPECT_EQ(debug_log(), "");
    EXPECT_TRUE(headless::popups().empty());
}

}  // namespace
