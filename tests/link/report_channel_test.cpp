// The report channel that every lower layer reports through.

#include "report/report.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/scenario.h"

namespace {

using ReportChannel = veld::test::Scenario;

TEST_F(ReportChannel, ReportsShowOnlyWhileTheDebugPanelIsOpen) {
    DbugFormat("made before the panel was opened\n");
    DbugOut();
    open_debug_log();
    DbugFormat("first %d\n", 1);
    DbugOut();
    DbugFormat("second %s\n", "line");
    DbugOut();
    g_debugOutput.debugPanelOpen = 0;
    DbugFormat("made while closed\n");
    DbugOut();
    open_debug_log();
    DbugFormat("after reopening\n");
    DbugOut();
    EXPECT_EQ(debug_log(), "first 1\nsecond line\nafter reopening\n");
    // The buffer keeps the last report whether or not it was shown.
    EXPECT_STREQ(g_debugOutput.message, "after reopening\n");
}

TEST_F(ReportChannel, AReportWithoutLineBreakIsContinuedByTheNext) {
    open_debug_log();
    DbugFormat("One minute please...");
    DbugOut();
    DbugFormat("loopback test success rate: %3.2f%%\n", 100.0);
    DbugOut();
    EXPECT_EQ(debug_log(), "One minute please...loopback test success rate: 100.00%\n");
}

TEST_F(ReportChannel, AnOverlongReportIsCutNeverOverrun) {
    const std::string longText(400, 'x');
    g_debugOutput.debugPanelOpen = 0x5A5A;  // the member after the buffer, checked below
    const int length = DbugFormat("%s|", longText.c_str());
    EXPECT_EQ(length, 401);
    EXPECT_EQ(std::string(g_debugOutput.message), std::string(kDebugMessageSize - 1, 'x'));
    EXPECT_EQ(g_debugOutput.debugPanelOpen, 0x5A5A);
}

}  // namespace
