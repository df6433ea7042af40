// Reset and purge with retries, the I/O error recovery and the bug report.

#include "bus/recovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/bus_state.h"
#include "link/discovery.h"
#include "link/link_state.h"
#include "platform/rte/headless.h"
#include "tests/bus/setup_block.h"
#include "tests/support/scenario.h"

namespace {

using veld::sim::FaultKind;
using veld::test::capture_stdout;
using veld::test::seconds_of;
namespace headless = veld::rte::headless;
using Bytes = std::vector<std::uint8_t>;
using Recovery = veld::test::Scenario;

using veld::test::kSetupBlock;

TEST_F(Recovery, PurgeOnAHealthyBridgeTakesOneQuietAttempt) {
    ASSERT_EQ(init_usb(), 1);
    veld::sim::FaultRule stray = fault("FT_GetQueueStatus", FaultKind::StrayBytes);
    stray.bytes = {0x01, 0x02};
    bench().faults().add(stray);
    restart_traffic();
    const std::string printed = capture_stdout([] { maxPurge(g_link.ftHandle); });
    EXPECT_EQ(printed, "");
    const std::vector<std::string> expected{"FT_ResetDevice", "FT_GetQueueStatus", "FT_Read",
                                            "FT_Purge", "FT_Purge"};
    EXPECT_EQ(call_names(), expected);
    const auto all = calls();
    EXPECT_NEAR(seconds_of(all[1]) - seconds_of(all[0]), 0.003, 1e-9);
    EXPECT_EQ(all[2].data, stray.bytes) << "the waiting bytes are drained";
    for (const auto& purge : calls("FT_Purge")) {
        EXPECT_EQ(purge.values, (decltype(purge.values){{"mask", 3}}));
    }
}

TEST_F(Recovery, AResetThatKeepsFailingGivesTenAttemptsThenTheRecovery) {
    ASSERT_EQ(init_usb(), 1);
    open_debug_log();
    bench().faults().add(fault("FT_ResetDevice", FaultKind::Fail, 0));
    restart_traffic();
    const std::string printed = capture_stdout([] { maxPurge(g_link.ftHandle); });

    std::string expected;
    for (int attempt = 0; attempt < 10; ++attempt) {
        expected +=
            "FT_ResetDevice: ftStatus = 4"
            "FT_GetQueueStatus: ftStatus = 4\n"
            "FT_Read: ftStatus = 4\n"
            "FT_Purge: ftStatus = 4\n";
    }
    EXPECT_EQ(printed, expected);
    EXPECT_EQ(debug_log(), "I/O Error -- Max Purge--Too Many Retries\n");
    // The bridge still answers: the recovery is the set-up alone.
    EXPECT_EQ(calls("FT_Purge").size(), 20u);
    EXPECT_TRUE(calls("FT_Open").empty());
    EXPECT_EQ(written_frames(), std::vector<Bytes>{kSetupBlock});
}

TEST_F(Recovery, IoErrorRecovery) {
    struct Row {
        const char* name;
        bool open;    ///< the bridge is opened first
        bool pulled;  ///< and then pulled
        bool reopens;
    };
    const Row rows[] = {
        {"bridge still answers", true, false, false},
        {"handle -1", false, false, true},
        {"bridge gone", true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bench().reset();
        g_link.ftHandle = FT_NOT_OPEN;
        g_bus.lowDriveEnable = 0;
        if (row.open) {
            ASSERT_EQ(init_usb(), 1);
        }
        if (row.pulled)
            bench().unplug(board_bridge());
        const FT_HANDLE before = g_link.ftHandle;
        open_debug_log();
        const std::string logBefore = debug_log();
        restart_traffic();

        ioErr("Error on FT_Write (readFtBus, A)\n");

        EXPECT_EQ(debug_log().substr(logBefore.size()),
                  "I/O Error -- Error on FT_Write (readFtBus, A)\n\n");
        const auto lists = calls("FT_CreateDeviceInfoList");
        const bool linkDead = !row.open || row.pulled;
        if (linkDead) {
            // 0.1 s before the open attempt.
            ASSERT_FALSE(lists.empty());
            EXPECT_NEAR(seconds_of(lists.back()), 0.1, 1e-9);
        } else {
            EXPECT_TRUE(lists.empty());
            EXPECT_EQ(g_link.ftHandle, before);
        }
        const auto opens = calls("FT_Open");
        EXPECT_EQ(!opens.empty() && opens.back().status == FT_OK, row.reopens);
        EXPECT_EQ(calls("FT_SetBitMode").size(), 2u) << "the set-up runs in every case";
        EXPECT_EQ(g_bus.lowDriveEnable, 1);
        if (!row.pulled) {
            EXPECT_EQ(written_frames().back(), kSetupBlock);
        }
    }
}

TEST_F(Recovery, BugReportShowsItsBoxThenSetsUp) {
    connect();
    bugChk("writeFtBus Too Many Retries");
    ASSERT_EQ(headless::popups().size(), 1u);
    EXPECT_EQ(headless::popups()[0].title, "Bug Detected");
    EXPECT_EQ(headless::popups()[0].text, "writeFtBus Too Many Retries");
    EXPECT_EQ(written_frames(), std::vector<Bytes>{kSetupBlock});
}

}  // namespace
