// What the program writes shows on the windows: values, attributes, LED colours, and the log,
// which wraps, follows its end and drops what the model drops.
#include <windows.h>

#include <commctrl.h>
#include <gmock/gmock.h>

#include <atomic>
#include <cstdio>

#include "platform/rte/rte.h"
#include "platform/rte/state.h"
#include "platform/rte/win32/control_windows.h"
#include "platform/rte/win32/dpi.h"
#include "platform/rte/win32/log_box.h"
#include "platform/rte/win32/owner_drawn.h"
#include "tests/windows/rte_win32/win32_panels.h"
#include "ui/main_uir.h"

namespace {

using rte_test::control_window;
using rte_test::text_of;

class Win32Values : public rte_test::Win32Panels {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Win32Panels::SetUp());
        ASSERT_EQ(DisplayPanel(debug_), 0);
        log_ = control_window(debug_, PANELDEBUG_DEBUG_MESSAGES);
        ASSERT_NE(log_, nullptr);
    }
    /// The log's text as the model holds it, as the edit control should show it.
    std::wstring model_log() const {
        return veld::rte::win32::edit_text(rte_test::log_text(debug_));
    }
    HWND log_ = nullptr;
};

TEST_F(Win32Values, ValuesAndAttributesFromCodeShowOnTheWindows) {
    ASSERT_EQ(SetCtrlVal(main_, PANELMAIN_SERIAL_NUMBER, "TV5"), 0);
    EXPECT_EQ(text_of(control_window(main_, PANELMAIN_SERIAL_NUMBER)), L"TV5");
    ASSERT_EQ(SetCtrlVal(main_, PANELMAIN_DATA_SELECT, 1), 0);
    EXPECT_EQ(SendMessageW(control_window(main_, PANELMAIN_DATA_SELECT), CB_GETCURSEL, 0, 0), 1);
    ASSERT_EQ(SetCtrlVal(debug_, PANELDEBUG_PRBS_CTR, 0), 0);
    EXPECT_EQ(SendMessageW(control_window(debug_, PANELDEBUG_PRBS_CTR), BM_GETCHECK, 0, 0),
              BST_UNCHECKED);
    ASSERT_EQ(SetCtrlVal(main_, PANELMAIN_PLACEHOLDER, 1), 0);
    EXPECT_EQ(SendMessageW(control_window(main_, PANELMAIN_PLACEHOLDER), BM_GETCHECK, 0, 0),
              BST_CHECKED);

    // The not-open handle shows all eight digits, in a smaller font where they would not fit.
    HWND handle = control_window(debug_, PANELDEBUG_USB_HANDLE_A);
    ASSERT_EQ(SetCtrlVal(debug_, PANELDEBUG_USB_HANDLE_A, -1), 0);
    EXPECT_EQ(text_of(handle), L"FFFFFFFF");
    RECT client{};
    ASSERT_TRUE(GetClientRect(handle, &client));
    EXPECT_LE(rte_test::text_extent(handle, L"FFFFFFFF", false, 0).cx, client.right);

    // A text message takes its new text whole.
    HWND wait = control_window(main_, PANELMAIN_T_PLEASE_WAIT);
    ASSERT_EQ(SetCtrlVal(main_, PANELMAIN_T_PLEASE_WAIT, "USB connected"), 0);
    EXPECT_EQ(text_of(wait), L"USB connected");
    RECT room{};
    ASSERT_TRUE(GetClientRect(wait, &room));
    const SIZE need = rte_test::text_extent(wait, L"USB connected", true, room.right);
    EXPECT_LE(need.cx, room.right);
    EXPECT_LE(need.cy, room.bottom);

    HWND sdi = control_window(debug_, PANELDEBUG_SDI);
    ASSERT_EQ(SetCtrlAttribute(debug_, PANELDEBUG_SDI, ATTR_DIMMED, 1), 0);
    EXPECT_FALSE(IsWindowEnabled(sdi));
    ASSERT_EQ(SetCtrlAttribute(debug_, PANELDEBUG_SDI, ATTR_VISIBLE, 0), 0);
    EXPECT_FALSE(IsWindowVisible(sdi));
    EXPECT_FALSE(IsWindowVisible(rte_test::label_window(debug_, PANELDEBUG_SDI)));
    ASSERT_EQ(SetCtrlAttribute(debug_, PANELDEBUG_SCK, ATTR_LABEL_TEXT, "Clock"), 0);
    EXPECT_EQ(text_of(rte_test::label_window(debug_, PANELDEBUG_SCK)), L"Clock");
    ASSERT_EQ(SetCtrlAttribute(main_, PANELMAIN_VER, ATTR_TOOLTIP_TEXT, "built today"), 0);
    EXPECT_EQ(rte_test::tooltip_of(main_window_, control_window(main_, PANELMAIN_VER)),
              L"built today");
    ASSERT_EQ(SetCtrlAttribute(main_, PANELMAIN_DATA_SELECT, ATTR_TOP, 50), 0);
    const int dpi = veld::rte::win32::window_dpi(main_window_);
    EXPECT_EQ(rte_test::rect_in_panel(control_window(main_, PANELMAIN_DATA_SELECT)).top,
              veld::rte::win32::scale(50, dpi));
    ASSERT_EQ(SetPanelAttribute(main_, ATTR_TITLE, "PRBS Generator VELD5170-EV"), 0);
    EXPECT_EQ(text_of(main_window_), L"PRBS Generator VELD5170-EV");

    for (const rte_test::Call& c : rte_test::calls()) {
        // The window system moves the focus on its own as windows show.
        EXPECT_TRUE(c.event == EVENT_GOT_FOCUS || c.event == EVENT_LOST_FOCUS)
            << c.name << " " << c.event << ": values from code call no callback";
    }
}

// The lamp is drawn in the colour the model's value asks for, on the panel's background.
/// Counts the messages that change a window, sent to windows of this thread.
std::atomic<int> g_window_changes{0};
LRESULT CALLBACK count_changes(int code, WPARAM wp, LPARAM lp) {
    const auto* m = reinterpret_cast<const CWPSTRUCT*>(lp);
    if (code == HC_ACTION) {
        switch (m->message) {
            case WM_SETTEXT:
            case WM_SETFONT:
            case WM_WINDOWPOSCHANGING:
            case WM_ENABLE:
            case WM_SHOWWINDOW:
            case BM_SETCHECK:
            case CB_SETCURSEL:
            case EM_SETMARGINS:
            case TTM_ADDTOOLW:
            case TTM_DELTOOLW:
                ++g_window_changes;
                break;
            default:
                break;
        }
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

// The debug panel's refresh sets every read-out five times a second, mostly to what it shows
// already: that must change no window and measure no text (under Wine each window call wakes
// the program). A value or attribute that does change still reaches its window.
TEST_F(Win32Values, SettingWhatIsShownChangesNoWindow) {
    const auto refresh = [this](int round) {
        const int bit = round & 1;
        EXPECT_EQ(SetCtrlVal(debug_, PANELDEBUG_SCK, bit), 0);
        EXPECT_EQ(SetCtrlVal(debug_, PANELDEBUG_PRBS_CTR, bit), 0);
        EXPECT_EQ(SetCtrlVal(debug_, PANELDEBUG_FTBUS, bit ? "11111111 11111111" : "0"), 0);
        EXPECT_EQ(SetCtrlVal(debug_, PANELDEBUG_USB_HANDLE_A, bit ? 1u : 2u), 0);
        EXPECT_EQ(SetCtrlVal(main_, PANELMAIN_DATA_SELECT, bit), 0);
        EXPECT_EQ(SetCtrlVal(main_, PANELMAIN_T_PLEASE_WAIT, bit ? "Init USB ..." : ""), 0);
        EXPECT_EQ(SetCtrlAttribute(main_, PANELMAIN_SERIAL_NUMBER, ATTR_TEXT_BGCOLOR,
                                   bit ? VAL_WHITE : VAL_LT_GRAY),
                  0);
        EXPECT_EQ(SetCtrlAttribute(main_, PANELMAIN_USB_ALIVE, ATTR_TOOLTIP_TEXT,
                                   bit ? "connected" : "no board"),
                  0);
        EXPECT_EQ(SetCtrlAttribute(debug_, PANELDEBUG_PULSE_PRBS_RESET, ATTR_DIMMED, bit), 0);
    };
    refresh(1);
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &count_changes, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    g_window_changes = 0;
    for (int i = 0; i < 5; ++i)
        refresh(1);
    const int unchanged = g_window_changes.exchange(0);
    refresh(0);
    const int changed = g_window_changes.exchange(0);
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(unchanged, 0) << "windows changed although nothing did";
    EXPECT_GE(changed, 9) << "each of the nine changes reaches its window";
    EXPECT_EQ(SendMessageW(control_window(debug_, PANELDEBUG_PRBS_CTR), BM_GETCHECK, 0, 0),
              BST_UNCHECKED);
    EXPECT_EQ(text_of(control_window(debug_, PANELDEBUG_FTBUS)), L"0");
    EXPECT_EQ(SendMessageW(control_window(main_, PANELMAIN_DATA_SELECT), CB_GETCURSEL, 0, 0), 0);
    EXPECT_NE(IsWindowEnabled(control_window(debug_, PANELDEBUG_PULSE_PRBS_RESET)), FALSE);
}

TEST_F(Win32Values, LedShowsTheModelsColour) {
    HWND led = control_window(main_, PANELMAIN_USB_ALIVE);
    RECT r{};
    ASSERT_TRUE(GetClientRect(led, &r));
    for (const int lit : {1, 0, 1}) {
        ASSERT_EQ(SetCtrlVal(main_, PANELMAIN_USB_ALIVE, lit), 0);
        RedrawWindow(led, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        HDC dc = GetDC(led);
        const COLORREF centre = GetPixel(dc, r.right / 2, r.bottom / 2);
        const COLORREF corner = GetPixel(dc, 0, 0);
        ReleaseDC(led, dc);
        EXPECT_EQ(centre, veld::rte::win32::colour_of(lit ? 0x00C000 : 0x404040)) << lit;
        EXPECT_EQ(corner, veld::rte::win32::colour_of(0xF0F0F0)) << lit;
    }
}

TEST_F(Win32Values, LogAppendsWrapsAndReplacesLines) {
    ASSERT_EQ(SetCtrlVal(debug_, PANELDEBUG_DEBUG_MESSAGES, "D2xx DLL Version Number: 3.2.16\n"),
              0);
    ASSERT_EQ(SetCtrlVal(debug_, PANELDEBUG_DEBUG_MESSAGES, "Start Time: 06:55:28\n"), 0);
    EXPECT_EQ(text_of(log_), L"D2xx DLL Version Number: 3.2.16\r\nStart Time: 06:55:28\r\n");
    // A dump without spaces wraps too: no horizontal scrolling in the log.
    const LRESULT rows = SendMessageW(log_, EM_GETLINECOUNT, 0, 0);
    ASSERT_EQ(SetCtrlVal(debug_, PANELDEBUG_DEBUG_MESSAGES, (std::string(200, 'F') + "\n").c_str()),
              0);
    EXPECT_GE(SendMessageW(log_, EM_GETLINECOUNT, 0, 0), rows + 3);
    EXPECT_EQ(GetWindowLongPtrW(log_, GWL_STYLE) & ES_AUTOHSCROLL, 0);
    // Lines written again in place: the last one (the loopback test's progress), one in the
    // middle, and text outside the BMP.
    ASSERT_EQ(SetCtrlVal(debug_, PANELDEBUG_DEBUG_MESSAGES, "Loopback: 10%"), 0);
    ASSERT_EQ(ReplaceTextBoxLine(debug_, PANELDEBUG_DEBUG_MESSAGES, 3, "Loopback: 20%"), 0);
    ASSERT_EQ(ReplaceTextBoxLine(debug_, PANELDEBUG_DEBUG_MESSAGES, 1, "\xf0\x9d\x84\x9e ok"), 0);
    EXPECT_EQ(text_of(log_), model_log());
    EXPECT_THAT(rte_test::log_text(debug_), ::testing::HasSubstr("Loopback: 20%"));
}

// Past its bound the log drops its oldest lines in the window as in the model, and the window
// shows exactly what GetCtrlVal reads.
TEST_F(Win32Values, LogPastItsBoundShowsWhatTheModelKeeps) {
    // Long lines, so that the bound is passed in a few thousand additions: under Wine an edit
    // control takes time in proportion to its text for each.
    ASSERT_GT(rte_test::fill_log_past_its_bound(
                  debug_, "round \xe2\x9c\x93 \xf0\x9d\x84\x9e " + std::string(400, 'x')),
              0);
    EXPECT_EQ(text_of(log_), model_log());
    ASSERT_EQ(ReplaceTextBoxLine(debug_, PANELDEBUG_DEBUG_MESSAGES, 5, "in the middle"), 0);
    EXPECT_EQ(text_of(log_), model_log());
}

// The log follows its newest line unless the operator has scrolled back with its scroll bar,
// where it stays; the bar shows where the view is, and ends above the Close button that lies
// over the box's lower right corner.
TEST_F(Win32Values, LogFollowsItsEndUnlessScrolledBack) {
    HWND window = rte_test::panel_window(debug_);
    HWND bar = GetDlgItem(window, veld::rte::win32::kScrollBarIdBase + PANELDEBUG_DEBUG_MESSAGES);
    ASSERT_NE(bar, nullptr);
    const auto bar_pos = [bar] {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_ALL;
        EXPECT_TRUE(GetScrollInfo(bar, SB_CTL, &si));
        return si.nPos;
    };
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(SetCtrlVal(debug_, PANELDEBUG_DEBUG_MESSAGES,
                             ("line " + std::to_string(i) + "\n").c_str()),
                  0);
    const LRESULT last = SendMessageW(log_, EM_GETLINECOUNT, 0, 0) - 1;
    EXPECT_GT(SendMessageW(log_, EM_GETFIRSTVISIBLELINE, 0, 0), 30);
    EXPECT_EQ(bar_pos(), SendMessageW(log_, EM_GETFIRSTVISIBLELINE, 0, 0));
    SendMessageW(window, WM_VSCROLL, SB_TOP, reinterpret_cast<LPARAM>(bar));
    EXPECT_EQ(SendMessageW(log_, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    ASSERT_EQ(SetCtrlVal(debug_, PANELDEBUG_DEBUG_MESSAGES, "line 40\n"), 0);
    EXPECT_EQ(SendMessageW(log_, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    EXPECT_EQ(bar_pos(), 0);
    SendMessageW(window, WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(bar));
    EXPECT_EQ(SendMessageW(log_, EM_GETFIRSTVISIBLELINE, 0, 0), 1);
    SendMessageW(window, WM_VSCROLL, SB_BOTTOM, reinterpret_cast<LPARAM>(bar));
    ASSERT_EQ(SetCtrlVal(debug_, PANELDEBUG_DEBUG_MESSAGES, "line 41\n"), 0);
    EXPECT_GT(SendMessageW(log_, EM_GETFIRSTVISIBLELINE, 0, 0), last - 5);
    EXPECT_EQ(bar_pos(), SendMessageW(log_, EM_GETFIRSTVISIBLELINE, 0, 0));

    const RECT box = rte_test::rect_in_panel(log_);
    const RECT on_box = rte_test::rect_in_panel(bar);
    const RECT close = rte_test::rect_in_panel(control_window(debug_, PANELDEBUG_CLOSE));
    EXPECT_LT(on_box.bottom, close.top);
    EXPECT_GT(on_box.bottom - on_box.top, (box.bottom - box.top) / 2);
    EXPECT_LE(on_box.right, box.right);
    EXPECT_GE(on_box.top, box.top);
}

// Saved under a name in any language, in UTF-8, whole or not at all.
TEST(LogFile, SavesUtf8UnderAWideName) {
    wchar_t temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring folder =
        std::wstring(temp) + L"veld-log-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    const std::wstring path = folder + L"\\Me\u00dfwerte \u2713.txt";
    std::wstring error;
    ASSERT_TRUE(veld::rte::win32::save_log_file(path, L"a\r\n\u00e4 \u2713\r\n", &error))
        << error.size();
    FILE* f = _wfopen(path.c_str(), L"rb");
    ASSERT_NE(f, nullptr);
    char bytes[64] = {};
    const std::size_t n = std::fread(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    EXPECT_EQ(std::string(bytes, n), "a\r\n\xc3\xa4 \xe2\x9c\x93\r\n");
    DeleteFileW(path.c_str());

    const std::wstring nowhere = folder + L"\\missing\\messages.txt";
    EXPECT_FALSE(veld::rte::win32::save_log_file(nowhere, L"x", &error));
    EXPECT_NE(error.find(nowhere), std::wstring::npos);
    RemoveDirectoryW(folder.c_str());
}

}  // namespace
