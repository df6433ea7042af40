// The report channel that every lower layer reports through.

#include "report/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/report_log.h"
#include "tests/support/scenario.h"

namespace {

using ReportChannel = veld::test::Scenario;

// DbugFormat always refills the message buffer, while DbugOut writes it to the log only while
// debugPanelOpen is set. Reports made while the panel is closed never reach the log, not even
// after reopening.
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

// DbugOut adds no line break of its own, so the next report continues the same line.
TEST_F(ReportChannel, AReportWithoutLineBreakIsContinuedByTheNext) {
    open_debug_log();
    DbugFormat("One minute please...");
    DbugOut();
    DbugFormat("loopback test success rate: %3.2f%%\n", 100.0);
    DbugOut();
    EXPECT_EQ(debug_log(), "One minute please...loopback test success rate: 100.00%\n");
}

// The return is the length the text would have had: 400 x's plus '|' is 401. The buffer holds only
// kDebugMessageSize - 1 x's, and debugPanelOpen is left untouched.
TEST_F(ReportChannel, AnOverlongReportIsCutNeverOverrun) {
    const std::string longText(400, 'x');
    g_debugOutput.debugPanelOpen = 0x5A5A;  // the member after the buffer, checked below
    const int length = DbugFormat("%s|", longText.c_str());
    EXPECT_EQ(length, 401);
    EXPECT_EQ(std::string(g_debugOutput.message), std::string(kDebugMessageSize - 1, 'x'));
    EXPECT_EQ(g_debugOutput.debugPanelOpen, 0x5A5A);
}

}  // namespace

// Progress in place, on a log of its own: what the log holds after each step.
namespace progress {

// Everything written to this log so far.
std::string g_text;

// Adds text at the end of the log and always returns 0.
int append(const char* text) {
    g_text += text;
    return 0;
}

// Drops everything after the last newline, or the whole log if there is none, and then writes
// text. For example, "a\nb" with "c" becomes "a\nc".
int replace_last_line(const char* text) {
    const std::size_t lineStart = g_text.rfind('\n');
    g_text.resize(lineStart == std::string::npos ? 0 : lineStart + 1);
    g_text += text;
    return 0;
}

// The log that DbugProgress and DbugOut write to: append for new text, and replace_last_line for
// rewriting the progress line.
constexpr ReportLog kLog{&append, &replace_last_line};

// One report, written to the log only while the panel is open.
void report(const char* text) {
    DbugFormat("%s", text);
    DbugOut();
}

// Gives DbugProgress two forms: " n" for continuing an open line, and "work: n" for a line of its
// own.
void show(int n) {
    const std::string continuing = " " + std::to_string(n);
    const std::string own = "work: " + std::to_string(n);
    DbugProgress(continuing.c_str(), own.c_str());
}

// Each test starts with an empty log attached and the panel open, and detaches the log afterwards.
class Progress : public ::testing::Test {
  protected:
    void SetUp() override {
        g_text.clear();
        attach_report_log(&kLog);
        g_debugOutput.debugPanelOpen = 1;
    }
    void TearDown() override { attach_report_log(nullptr); }
};

// show(1) continues "Opening..." with " 1", and show(2) rewrites it to " 2". A report then removes
// the progress, and "a fault\n" continues the bare opening line. Once that line ends, progress
// takes a new line, "work: 3", which the next report again clears.
TEST_F(Progress, ContinuesTheOpeningLineAndMovesBelowAReport) {
    report("earlier\n");
    report("Opening...");
    show(1);
    EXPECT_EQ(g_text, "earlier\nOpening... 1");
    show(2);
    EXPECT_EQ(g_text, "earlier\nOpening... 2");
    // A report meanwhile continues the opening line as it reads without progress.
    report("a fault\n");
    EXPECT_EQ(g_text, "earlier\nOpening...a fault\n");
    show(3);
    EXPECT_EQ(g_text, "earlier\nOpening...a fault\nwork: 3");
    report("another\n");
    show(4);
    EXPECT_EQ(g_text, "earlier\nOpening...a fault\nanother\nwork: 4");
    // The end takes the progress away; the result continues what the reports left.
    DbugProgress(nullptr, nullptr);
    report("result\n");
    EXPECT_EQ(g_text, "earlier\nOpening...a fault\nanother\nresult\n");
}

// In each case a report has come after "Opening...", or there was no opening text at all, so
// progress must start a line of its own instead of continuing.
TEST_F(Progress, GetsALineOfItsOwnBelowAnOpenLineItDidNotOpen) {
    struct Case {
        const char* name;
        std::vector<const char*> before;
        const char* expected;
    };
    const Case cases[] = {
        {"a report before the first progress",
         {"Opening...", "a fault\n"},
         "Opening...a fault\nwork: 1"},
        {"a report without a line break", {"Opening...", "more"}, "Opening...more\nwork: 1"},
        {"no opening words", {"done\n"}, "done\nwork: 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_text.clear();
        for (const char* text : c.before)
            report(text);
        show(1);
        EXPECT_EQ(g_text, c.expected);
        // Removes the progress and ends the line, so the next case starts clean.
        DbugProgress(nullptr, nullptr);
        report("\n");
    }
}

// While the panel is closed, progress writes nothing. After reopening, show(2) continues
// "Opening..." as usual, and the end restores the bare line.
TEST_F(Progress, NothingIsWrittenWhileTheLogIsClosed) {
    report("Opening...");
    g_debugOutput.debugPanelOpen = 0;
    show(1);
    EXPECT_EQ(g_text, "Opening...");
    g_debugOutput.debugPanelOpen = 1;
    show(2);
    EXPECT_EQ(g_text, "Opening... 2");
    DbugProgress(nullptr, nullptr);
    EXPECT_EQ(g_text, "Opening...");
}

}  // namespace progress
