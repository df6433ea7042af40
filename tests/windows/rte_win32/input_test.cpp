// The operator's input on the native windows: shortcut keys, the close box, clicks, choices,
// the wheel, typed text; and input held back while a callback runs long.
#include <gmock/gmock.h>

#include "platform/rte/dispatch.h"
#include "platform/rte/rte.h"
#include "platform/rte/win32/control_windows.h"
#include "tests/windows/rte_win32/win32_panels.h"
#include "ui/main_uir.h"

namespace {

using rte_test::calls_of;
using rte_test::control_window;
using ::testing::ElementsAre;

/// The event codes of the calls of @p name, leaving out focus changes: the window system moves
/// the focus on its own as windows open and activate.
std::vector<int> events_of(const std::string& name) {
    std::vector<int> out;
    for (const rte_test::Call& c : calls_of(name))
        if (c.event != EVENT_GOT_FOCUS && c.event != EVENT_LOST_FOCUS)
            out.push_back(c.event);
    return out;
}

class Win32Input : public rte_test::Win32Panels {};

// Each key commits its button, whether the panel or a control in it has the focus, and wherever
// the button lies (Debug and Help are below the visible area).
TEST_F(Win32Input, FunctionKeysCommitTheirButtons) {
    struct Case {
        UINT key;
        const char* callback;
    };
    const Case cases[] = {{VK_F5, "CB_Reset"}, {VK_F9, "open_debug_panel"}, {VK_F1, "HELP_F1"}};
    for (const Case& c : cases) {
        for (HWND target : {main_window_, control_window(main_, PANELMAIN_DATA_SELECT)}) {
            SCOPED_TRACE(c.callback);
            const std::size_t before = calls_of(c.callback, EVENT_COMMIT).size();
            PostMessageW(target, WM_KEYDOWN, c.key, 1);
            pump();
            EXPECT_EQ(calls_of(c.callback, EVENT_COMMIT).size(), before + 1);
        }
    }
    // A key no button carries commits nothing; a panel's keys are its own; a dimmed button
    // takes no key.
    ASSERT_EQ(DisplayPanel(debug_), 0);
    ASSERT_EQ(SetCtrlAttribute(main_, PANELMAIN_DEBUG, ATTR_DIMMED, 1), 0);
    const std::size_t resets = calls_of("CB_Reset", EVENT_COMMIT).size();
    const std::size_t debugs = calls_of("open_debug_panel", EVENT_COMMIT).size();
    PostMessageW(main_window_, WM_KEYDOWN, VK_F2, 1);
    PostMessageW(main_window_, WM_KEYDOWN, VK_F9, 1);
    PostMessageW(rte_test::panel_window(debug_), WM_KEYDOWN, VK_F5, 1);
    pump();
    EXPECT_EQ(calls_of("CB_Reset", EVENT_COMMIT).size(), resets);
    EXPECT_EQ(calls_of("open_debug_panel", EVENT_COMMIT).size(), debugs);
}

// The close box commits each panel's close control; the window itself stays.
TEST_F(Win32Input, CloseBoxCommitsTheCloseControl) {
    ASSERT_EQ(DisplayPanel(debug_), 0);
    ASSERT_EQ(DisplayPanel(help_), 0);
    struct Case {
        int panel;
        const char* callback;
    };
    const Case cases[] = {{main_, "file_exit1"}, {debug_, "quitDebug"}, {help_, "quitpanel"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callback);
        HWND w = rte_test::panel_window(c.panel);
        PostMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
        pump();
        EXPECT_THAT(events_of(c.callback), ElementsAre(EVENT_COMMIT));
        EXPECT_TRUE(IsWindow(w) && IsWindowVisible(w)) << "only the program hides its windows";
    }
}

TEST_F(Win32Input, CloseBoxEndsTheLoopThroughTheExitCallback) {
    rte_test::on("file_exit1", [](const rte_test::Call&) { ASSERT_EQ(QuitUserInterface(7), 0); });
    PostMessageW(main_window_, WM_CLOSE, 0, 0);
    EXPECT_EQ(RunUserInterface(), 7);
    EXPECT_THAT(events_of("file_exit1"), ElementsAre(EVENT_COMMIT));
}

// Check boxes and the ring change through the model: the value changes, then the callback
// hears EVENT_VAL_CHANGED and EVENT_COMMIT. The wheel and the right button change nothing.
TEST_F(Win32Input, ClicksChoicesAndTextReachTheModel) {
    ASSERT_EQ(DisplayPanel(debug_), 0);
    HWND box = control_window(debug_, PANELDEBUG_PRBS_RESET);
    SendMessageW(box, BM_CLICK, 0, 0);
    int value = -1;
    ASSERT_EQ(GetCtrlVal(debug_, PANELDEBUG_PRBS_RESET, &value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_THAT(events_of("CB_Debug"), ElementsAre(EVENT_LEFT_CLICK, EVENT_LEFT_CLICK_UP,
                                                   EVENT_VAL_CHANGED, EVENT_COMMIT));

    HWND ring = control_window(main_, PANELMAIN_DATA_SELECT);
    SendMessageW(ring, CB_SETCURSEL, 1, 0);
    SendMessageW(main_window_, WM_COMMAND, MAKEWPARAM(PANELMAIN_DATA_SELECT, CBN_SELENDOK),
                 reinterpret_cast<LPARAM>(ring));
    ASSERT_EQ(GetCtrlVal(main_, PANELMAIN_DATA_SELECT, &value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_THAT(events_of("CB_DataSelect"), ElementsAre(EVENT_VAL_CHANGED, EVENT_COMMIT));

    PostMessageW(ring, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
    PostMessageW(box, WM_RBUTTONDOWN, 0, MAKELPARAM(2, 2));
    PostMessageW(box, WM_RBUTTONUP, 0, MAKELPARAM(2, 2));
    pump();
    ASSERT_EQ(GetCtrlVal(main_, PANELMAIN_DATA_SELECT, &value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(SendMessageW(ring, CB_GETCURSEL, 0, 0), 1);
    EXPECT_THAT(events_of("CB_DataSelect"),
                ElementsAre(EVENT_VAL_CHANGED, EVENT_COMMIT, EVENT_MOUSE_WHEEL_SCROLL));
    ASSERT_EQ(GetCtrlVal(debug_, PANELDEBUG_PRBS_RESET, &value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_THAT(events_of("CB_Debug"),
                ElementsAre(EVENT_LEFT_CLICK, EVENT_LEFT_CLICK_UP, EVENT_VAL_CHANGED, EVENT_COMMIT,
                            EVENT_RIGHT_CLICK, EVENT_RIGHT_CLICK_UP));

    // A dimmed ring refuses the choice and shows the model's value again.
    ASSERT_EQ(SetCtrlAttribute(main_, PANELMAIN_DATA_SELECT, ATTR_DIMMED, 1), 0);
    SendMessageW(ring, CB_SETCURSEL, 0, 0);
    SendMessageW(main_window_, WM_COMMAND, MAKEWPARAM(PANELMAIN_DATA_SELECT, CBN_SELENDOK),
                 reinterpret_cast<LPARAM>(ring));
    ASSERT_EQ(GetCtrlVal(main_, PANELMAIN_DATA_SELECT, &value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(SendMessageW(ring, CB_GETCURSEL, 0, 0), 1);

    // Text typed into a string is taken with Enter.
    HWND bus = control_window(debug_, PANELDEBUG_FTBUS);
    SetWindowTextW(bus, L"1010 \u00e4");
    PostMessageW(bus, WM_KEYDOWN, VK_RETURN, 1);
    pump();
    char text[64] = {};
    ASSERT_EQ(GetCtrlVal(debug_, PANELDEBUG_FTBUS, text, sizeof text), 0);
    EXPECT_STREQ(text, "1010 \xc3\xa4");
    EXPECT_NE(
        GetWindowLongPtrW(control_window(main_, PANELMAIN_SERIAL_NUMBER), GWL_STYLE) & ES_READONLY,
        0)
        << "an indicator takes no typing";
}

// Input that waits in the queue reaches the run-time when a callback that runs long asks for
// it, and is held back until that callback has returned. A window move and a press on the log's
// scroll bar wait in the queue for the idle loop instead: they would hold the callback up.
TEST_F(Win32Input, LongWorkTakesInTheInputThatWaits) {
    ASSERT_EQ(DisplayPanel(debug_), 0);
    HWND go = control_window(debug_, PANELDEBUG_DEBUG_BUTTON);
    HWND bar = GetDlgItem(rte_test::panel_window(debug_),
                          veld::rte::win32::kScrollBarIdBase + PANELDEBUG_DEBUG_MESSAGES);
    ASSERT_NE(bar, nullptr);
    struct Case {
        const char* what;
        int panel;
        int control;
        const char* callback;
        std::function<void()> post;
    };
    const Case cases[] = {{"F9", main_, PANELMAIN_DEBUG, "open_debug_panel",
                           [this] { PostMessageW(main_window_, WM_KEYDOWN, VK_F9, 1); }},
                          {"close box", main_, PANELMAIN_CLOSE, "file_exit1",
                           [this] { PostMessageW(main_window_, WM_NCLBUTTONDOWN, HTCLOSE, 0); }},
                          {"click", debug_, PANELDEBUG_DEBUG_BUTTON, "CB_Debug", [go] {
                               PostMessageW(go, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
                               PostMessageW(go, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
                           }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int before = -1;
        int after = -1;
        std::size_t inside = 0;
        bool move_waits = false;
        rte_test::on("CB_Reset", [&](const rte_test::Call&) {
            c.post();
            PostMessageW(main_window_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
            PostMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
            before = HeldCommit(c.panel, c.control, 0);
            ASSERT_EQ(ProcessPendingInput(), 0);
            after = HeldCommit(c.panel, c.control, 0);
            inside = calls_of(c.callback, EVENT_COMMIT).size();
            MSG m;
            move_waits = PeekMessageW(&m, main_window_, WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN,
                                      PM_REMOVE) != FALSE &&
                         PeekMessageW(&m, bar, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE) != FALSE;
        });
        int result = 0;
        ASSERT_EQ(CallCtrlCallback(main_, PANELMAIN_PRBS_RESET_BUTTON, EVENT_COMMIT, 0, 0, &result),
                  0);
        EXPECT_EQ(before, 0);
        EXPECT_EQ(after, 1);
        EXPECT_EQ(inside, 0u);
        EXPECT_TRUE(move_waits);
        EXPECT_EQ(calls_of(c.callback, EVENT_COMMIT).size(), 1u) << "ran once the callback ended";
    }
}

}  // namespace
