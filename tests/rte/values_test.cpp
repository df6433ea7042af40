// Values and attributes set from code: no callback runs, text boxes append, and the checks
// on type, range, handle and identifier.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>

#include "platform/rte/state.h"
#include "tests/rte/headless_fixture.h"

namespace rte_test {
namespace {

using ::testing::IsEmpty;

class Values : public HeadlessPanels {
  protected:
    // Reads any control's value as text through ATTR_CTRL_VAL into a zeroed 64-byte buffer. A
    // failed read is recorded as a test failure, but the helper still returns what the buffer
    // holds, which is an empty string if nothing was written.
    std::string shown(int panel, int control) {
        char text[64] = {};
        EXPECT_EQ(GetCtrlAttribute(panel, control, ATTR_CTRL_VAL, text, sizeof text), 0);
        return text;
    }
};

// Every value checked here is the one the panels have on loading, before any code sets them.
TEST_F(Values, DefaultsComeFromTheResource) {
    EXPECT_EQ(shown(main_, PANELMAIN_DATA_SELECT), "PRBS7");
    EXPECT_EQ(shown(main_, PANELMAIN_VER), "V 0.0.0");
    EXPECT_EQ(shown(main_, PANELMAIN_USB_ALIVE), "0");
    EXPECT_EQ(shown(debug_, PANELDEBUG_SPI_MODE), "2");
    EXPECT_EQ(shown(debug_, PANELDEBUG_PRBS_CTR), "1");
    EXPECT_EQ(shown(debug_, PANELDEBUG_USB_HANDLE_A), "00000000");
    EXPECT_EQ(shown(help_, PANELHELP_TEXTMSG_5), "Copyright © TORVELIK. All rights reserved.");
    char title[64] = {};
    ASSERT_EQ(GetPanelAttribute(main_, ATTR_TITLE, title, sizeof title), 0);
    EXPECT_STREQ(title, "PRBS Generator");
    int top = 0, left = 0;
    ASSERT_EQ(GetPanelPos(debug_, &top, &left), 0);
    EXPECT_EQ(top, 194);
    EXPECT_EQ(left, 5);
}

TEST_F(Values, SettingFromCodeCallsNoCallback) {
    // Ring value 1 selects the second item, which shows as PRBS15. None of the seven sets below
    // may appear in calls().
    ASSERT_EQ(SetCtrlVal(main_, PANELMAIN_DATA_SELECT, 1), 0);
    ASSERT_EQ(SetCtrlVal(main_, PANELMAIN_USB_ALIVE, 1), 0);
    ASSERT_EQ(SetCtrlVal(main_, PANELMAIN_SERIAL_NUMBER, "FT1"), 0);
    ASSERT_EQ(SetCtrlVal(debug_, PANELDEBUG_PRBS_RESET, 1), 0);
    ASSERT_EQ(SetCtrlVal(debug_, PANELDEBUG_SPI_MODE, 0), 0);
    // An unsigned value is accepted for the uptime display and reads back as decimal text.
    ASSERT_EQ(SetCtrlVal(debug_, PANELDEBUG_UPTIME, 12u), 0);
    ASSERT_EQ(SetCtrlVal(debug_, PANELDEBUG_FTBUS, "11111111 11111111 "), 0);
    EXPECT_THAT(calls(), IsEmpty());
    EXPECT_EQ(shown(main_, PANELMAIN_DATA_SELECT), "PRBS15");
    EXPECT_EQ(shown(main_, PANELMAIN_SERIAL_NUMBER), "FT1");
    EXPECT_EQ(shown(debug_, PANELDEBUG_UPTIME), "12");
}

TEST_F(Values, TextBoxAppendsAndOtherTextsReplace) {
    // The debug messages box appends each new text to what it already holds, while VER replaces
    // its text.
    ASSERT_EQ(SetCtrlVal(debug_, PANELDEBUG_DEBUG_MESSAGES, "one\n"), 0);
    ASSERT_EQ(SetCtrlVal(debug_, PANELDEBUG_DEBUG_MESSAGES, "two\n"), 0);
    ASSERT_EQ(SetCtrlVal(main_, PANELMAIN_VER, "V 1.0.0"), 0);
    char text[32] = {};
    ASSERT_EQ(GetCtrlVal(debug_, PANELDEBUG_DEBUG_MESSAGES, text, sizeof text), 0);
    EXPECT_STREQ(text, "one\ntwo\n");
    // A size of 4 leaves room for three characters and the terminator, so V 1.0.0 reads back as V
    // 1.
    ASSERT_EQ(GetCtrlVal(main_, PANELMAIN_VER, text, 4), 0);
    EXPECT_STREQ(text, "V 1");  // cut to the buffer, terminated
}

// The log keeps its newest lines up to its bound and drops the oldest whole, also after the
// dropped text has been cut off its store several times (every quarter of the bound).
TEST_F(Values, TextBoxPastItsBoundDropsTheOldestWholeLines) {
    // The checks below show that each report in the box is its index, a colon and this
    // 99-character line.
    const std::string line(99, 'r');
    const int lines = fill_log_past_its_bound(debug_, line, 8000);
    ASSERT_GT(lines, 0);
    const std::string text = log_text(debug_);
    EXPECT_LE(text.size(), veld::rte::kMaxTextBoxLength);
    // Only whole lines go, down to a little below the bound.
    EXPECT_GT(text.size(), veld::rte::kMaxTextBoxLength - veld::rte::kTextBoxDropSlack - 200);
    // Reports are numbered from 0, so lines - 1 is the newest report, and it must end the text
    // unbroken.
    const std::string newest = std::to_string(lines - 1) + ":" + line + "\n";
    EXPECT_EQ(text.substr(text.size() - newest.size()), newest);
    // The report before the newest must also survive whole, preceded by a line break.
    EXPECT_NE(text.find(std::string("\n") + std::to_string(lines - 2) + ":"), std::string::npos);
    // The text starts at the beginning of a report.
    const std::size_t colon = text.find(':');
    ASSERT_NE(colon, std::string::npos);
    EXPECT_EQ(text.substr(colon + 1, line.size()), line);
    // The first non-digit is the first colon, so the kept text begins with a report number and not
    // with the tail of a dropped report.
    EXPECT_EQ(text.find_first_not_of("0123456789"), colon);
}

// Lines of a text box are what its line breaks separate; the last one may be empty.
TEST_F(Values, TextBoxLinesAreCountedMeasuredAndReplaced) {
    // Each case sets a text, expects its line count and the length of its last line, replaces one
    // line, and checks the resulting text.
    struct Case {
        const char* text;
        int lines;
        int last_length;  ///< of the last line
        int index;        ///< the line replaced
        const char* with;
        const char* after;
    };
    const Case cases[] = {
        {"", 1, 0, 0, "x", "x"},
        {"a\nbb\n", 3, 0, 2, "open", "a\nbb\nopen"},
        {"a\nbb\nopen", 3, 4, 2, "longer line", "a\nbb\nlonger line"},
        {"a\nbb\nc", 3, 1, 1, "", "a\n\nc"},
        {"a\nbb\nc", 3, 1, 0, "one\ntwo", "one\nbb\nc"},  // a line stays one line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh debug panel for each case, so the box starts empty instead of appending to the
        // previous case's text. The panel is discarded at the end of the iteration.
        const int box = LoadPanel(0, "main.uir", PANELDEBUG);
        ASSERT_GT(box, 0);
        ASSERT_EQ(SetCtrlVal(box, PANELDEBUG_DEBUG_MESSAGES, c.text), 0);
        int lines = -1;
        ASSERT_EQ(GetNumTextBoxLines(box, PANELDEBUG_DEBUG_MESSAGES, &lines), 0);
        EXPECT_EQ(lines, c.lines);
        int length = -1;
        ASSERT_EQ(GetTextBoxLineLength(box, PANELDEBUG_DEBUG_MESSAGES, c.lines - 1, &length), 0);
        EXPECT_EQ(length, c.last_length);
        ASSERT_EQ(ReplaceTextBoxLine(box, PANELDEBUG_DEBUG_MESSAGES, c.index, c.with), 0);
        EXPECT_EQ(log_text(box), c.after);
        // Past the last line, and on a control that is no text box.
        EXPECT_EQ(ReplaceTextBoxLine(box, PANELDEBUG_DEBUG_MESSAGES, c.lines, "x"),
                  UIEValueOutOfRange);
        EXPECT_EQ(ReplaceTextBoxLine(box, PANELDEBUG_DEBUG_MESSAGES, -1, "x"), UIEValueOutOfRange);
        EXPECT_EQ(GetTextBoxLineLength(box, PANELDEBUG_DEBUG_MESSAGES, c.lines, &length),
                  UIEValueOutOfRange);
        // The refused calls must leave the text exactly as the successful replacement left it.
        EXPECT_EQ(log_text(box), c.after);
        DiscardPanel(box);
    }
    // VER holds text but is not a text box, so the line operations refuse it with a type mismatch.
    EXPECT_EQ(ReplaceTextBoxLine(main_, PANELMAIN_VER, 0, "x"), UIETypeMismatch);
    int lines = 0;
    EXPECT_EQ(GetNumTextBoxLines(main_, PANELMAIN_VER, &lines), UIETypeMismatch);
}

// Lines count from the oldest one kept: past the bound, line 0 is the oldest whole line left.
TEST_F(Values, TextBoxLinesCountFromTheOldestKept) {
    // Uses the same filling as the bound test, so old lines have already been dropped before the
    // count is taken.
    const int lines = fill_log_past_its_bound(debug_, std::string(99, 'r'), 8000);
    ASSERT_GT(lines, 0);
    int count = 0;
    ASSERT_EQ(GetNumTextBoxLines(debug_, PANELDEBUG_DEBUG_MESSAGES, &count), 0);
    const std::string text = log_text(debug_);
    // The line count is one more than the number of breaks, following the empty-last-line rule of
    // the previous test.
    EXPECT_EQ(count, static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1);
    ASSERT_EQ(ReplaceTextBoxLine(debug_, PANELDEBUG_DEBUG_MESSAGES, 0, "first"), 0);
    ASSERT_EQ(ReplaceTextBoxLine(debug_, PANELDEBUG_DEBUG_MESSAGES, count - 1, "last"), 0);
    const std::string after = log_text(debug_);
    EXPECT_EQ(after.substr(0, 6), "first\n");
    EXPECT_EQ(after.substr(after.size() - 5), "\nlast");
    // 11 is the length of first\n plus \nlast. The part between them is the original text after
    // its first break, up to where its empty last line was replaced.
    EXPECT_EQ(after.substr(6, after.size() - 11),
              text.substr(text.find('\n') + 1, after.size() - 11));
}

TEST_F(Values, HandleShowsEightHexDigitsAndMinusOneAsAllOnes) {
    // -1 stored in the handle display reads back as an unsigned value with all 32 bits set and
    // shows as eight F digits.
    ASSERT_EQ(SetCtrlVal(debug_, PANELDEBUG_USB_HANDLE_A, -1), 0);
    EXPECT_EQ(shown(debug_, PANELDEBUG_USB_HANDLE_A), "FFFFFFFF");
    unsigned int u = 0;
    ASSERT_EQ(GetCtrlVal(debug_, PANELDEBUG_USB_HANDLE_A, &u), 0);
    EXPECT_EQ(u, 0xFFFFFFFFu);
    // Smaller values are padded with leading zeros to eight hex digits.
    ASSERT_EQ(SetCtrlVal(debug_, PANELDEBUG_USB_HANDLE_A, 0x1A2Bu), 0);
    EXPECT_EQ(shown(debug_, PANELDEBUG_USB_HANDLE_A), "00001A2B");
}

// One refused call: a label for the failure message, the call taking the main and debug panel
// handles, and the error code it must return.
struct Refusal {
    const char* what;
    std::function<int(int main, int debug)> call;
    int expected;
};

TEST_F(Values, RefusesWhatDoesNotFit) {
    // buf and i are captured by reference by the read cases. Only the return codes are checked,
    // never their contents.
    char buf[8];
    int i = 0;
    const Refusal cases[] = {
        {"ring value not among its items",
         [](int m, int) { return SetCtrlVal(m, PANELMAIN_DATA_SELECT, 2); }, UIEValueOutOfRange},
        {"text into a ring", [](int m, int) { return SetCtrlVal(m, PANELMAIN_DATA_SELECT, "x"); },
         UIETypeMismatch},
        {"int into a string", [](int m, int) { return SetCtrlVal(m, PANELMAIN_SERIAL_NUMBER, 1); },
         UIETypeMismatch},
        {"value of a button", [](int m, int) { return SetCtrlVal(m, PANELMAIN_CLOSE, 1); },
         UIETypeMismatch},
        {"text read from an LED",
         [&](int m, int) { return GetCtrlVal(m, PANELMAIN_USB_ALIVE, buf, sizeof buf); },
         UIETypeMismatch},
        {"int read from a text", [&](int m, int) { return GetCtrlVal(m, PANELMAIN_VER, &i); },
         UIETypeMismatch},
        {"control 1", [](int m, int) { return SetCtrlVal(m, 1, 0); }, UIEBadControlId},
        {"control past the list", [](int m, int) { return SetCtrlVal(m, 15, 0); }, UIEBadControlId},
        {"resource number as a handle", [](int, int) { return SetCtrlVal(PANELMAIN, 2, 0); },
         UIEBadPanelHandle},
        {"unknown attribute",
         [](int m, int) { return SetCtrlAttribute(m, PANELMAIN_VER, 12345, 1); }, UIEBadAttribute},
        {"tooltip as an int",
         [](int m, int) { return SetCtrlAttribute(m, PANELMAIN_VER, ATTR_TOOLTIP_TEXT, 1); },
         UIETypeMismatch},
        {"colour beyond 24 bits",
         [](int m, int) {
             // 0x1000000 is the first value that needs a 25th bit, one past the largest 24-bit
             // colour.
             return SetCtrlAttribute(m, PANELMAIN_SERIAL_NUMBER, ATTR_TEXT_BGCOLOR, 0x1000000);
         },
         UIEValueOutOfRange},
        {"interval of a button",
         [](int m, int) { return SetCtrlAttribute(m, PANELMAIN_CLOSE, ATTR_INTERVAL_MS, 10); },
         UIEBadAttribute},
        {"panel title as an int", [](int m, int) { return SetPanelAttribute(m, ATTR_TITLE, 5); },
         UIETypeMismatch},
    };
    for (const Refusal& c : cases)
        EXPECT_EQ(c.call(main_, debug_), c.expected) << c.what;
    // The refused ring value 2 must have left the selection at its resource default.
    EXPECT_EQ(shown(main_, PANELMAIN_DATA_SELECT), "PRBS7");
}

TEST_F(Values, AttributesRoundTrip) {
    // Each attribute set here is read back below. Attribute changes, like value changes, must run
    // no callback.
    ASSERT_EQ(SetCtrlAttribute(main_, PANELMAIN_VER, ATTR_TOOLTIP_TEXT, "Dec 16 2026 21:09:50"), 0);
    ASSERT_EQ(SetCtrlAttribute(main_, PANELMAIN_SERIAL_NUMBER, ATTR_TEXT_BGCOLOR, VAL_LT_GRAY), 0);
    ASSERT_EQ(SetCtrlAttribute(main_, PANELMAIN_T_PLEASE_WAIT, ATTR_VISIBLE, 0), 0);
    ASSERT_EQ(SetPanelAttribute(main_, ATTR_TITLE, "PRBS Generator VELD_5170-EV         TORVELIK"),
              0);
    ASSERT_EQ(SetPanelPos(debug_, 440, 600), 0);
    char text[64] = {};
    ASSERT_EQ(GetCtrlAttribute(main_, PANELMAIN_VER, ATTR_TOOLTIP_TEXT, text, sizeof text), 0);
    EXPECT_STREQ(text, "Dec 16 2026 21:09:50");
    int v = 0;
    ASSERT_EQ(GetCtrlAttribute(main_, PANELMAIN_SERIAL_NUMBER, ATTR_TEXT_BGCOLOR, &v), 0);
    EXPECT_EQ(v, VAL_LT_GRAY);
    ASSERT_EQ(GetCtrlAttribute(main_, PANELMAIN_T_PLEASE_WAIT, ATTR_VISIBLE, &v), 0);
    EXPECT_EQ(v, 0);
    // ATTR_TOP of the close button is not set in this test, so 149 is its position from the
    // resource.
    ASSERT_EQ(GetCtrlAttribute(main_, PANELMAIN_CLOSE, ATTR_TOP, &v), 0);
    EXPECT_EQ(v, 149);
    ASSERT_EQ(GetPanelAttribute(main_, ATTR_TITLE, text, sizeof text), 0);
    EXPECT_STREQ(text, "PRBS Generator VELD_5170-EV         TORVELIK");
    int top = 0, left = 0;
    ASSERT_EQ(GetPanelPos(debug_, &top, &left), 0);
    EXPECT_EQ(top, 440);
    EXPECT_EQ(left, 600);
    // The debug panel was never displayed, so its visible attribute reads 0.
    ASSERT_EQ(GetPanelAttribute(debug_, ATTR_VISIBLE, &v), 0);
    EXPECT_EQ(v, 0);
    EXPECT_THAT(calls(), IsEmpty());
}

TEST_F(Values, CallCtrlCallbackRunsTheBoundCallbackWithTheGivenEvent) {
    int result = -1;
    // Runs the callback bound to the control, here CB_Debug, and stores its return value, which
    // the stub always makes 0.
    ASSERT_EQ(CallCtrlCallback(debug_, PANELDEBUG_PRBS_RESET, EVENT_COMMIT, 0, 0, &result), 0);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(calls_of("CB_Debug").size(), 1u);
    EXPECT_EQ(calls_of("CB_Debug")[0].panel, debug_);
    EXPECT_EQ(calls_of("CB_Debug")[0].control, PANELDEBUG_PRBS_RESET);
    // An unknown control id is refused with a bad-control error.
    EXPECT_EQ(CallCtrlCallback(debug_, 99, EVENT_COMMIT, 0, 0, &result), UIEBadControlId);
}

}  // namespace
}  // namespace rte_test
