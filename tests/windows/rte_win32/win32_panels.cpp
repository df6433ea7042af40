/*
 * Helpers that find the Win32 windows behind panel and control numbers and read back their text,
 * placement, text size and tooltips, plus the fixture that sets up the panels. Control windows are
 * looked up with GetDlgItem on the panel's window by control id, and label windows at kLabelIdBase
 * plus that id. SetUp switches to the Win32 view before loading the panels, keeps their handles
 * and the main panel's window, then pumps the queue. TearDown closes the runtime, removes the
 * installed clock and forgets the recorded calls.
 */
#include "tests/windows/rte_win32/win32_panels.h"

#include <commctrl.h>

#include "platform/clock/clock.h"
#include "platform/files/wide_text.h"
#include "platform/rte/rte.h"
#include "platform/rte/win32/control_windows.h"
#include "platform/rte/win32/dpi.h"

namespace rte_test {

HWND panel_window(int panel) {
    return static_cast<HWND>(veld::rte::win32_panel_window(panel));
}

HWND control_window(int panel, int id) {
    HWND w = GetDlgItem(panel_window(panel), id);
    if (w == nullptr)
        ADD_FAILURE() << "no window for control " << id << " of panel " << panel;
    return w;
}

HWND label_window(int panel, int id) {
    return GetDlgItem(panel_window(panel), veld::rte::win32::kLabelIdBase + id);
}

std::wstring text_of(HWND hwnd) {
    // The extra character leaves room for the terminating null that GetWindowTextW writes; the
    // string is then cut to the count copied, so "TV5" takes a buffer of 4 and ends at length 3.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

RECT rect_in_panel(HWND child) {
    RECT r{};
    EXPECT_TRUE(GetWindowRect(child, &r));
    // The RECT is passed as its two corner points, which are mapped from screen coordinates to the
    // parent's client coordinates.
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

RECT scaled(const veld::rte::Rect& r, int dpi) {
    using veld::rte::win32::scale;
    return RECT{scale(r.left, dpi), scale(r.top, dpi), scale(r.left + r.width, dpi),
                scale(r.top + r.height, dpi)};
}

std::wstring wide(const std::string& text) {
    return veld::files::widen(text);
}

SIZE text_extent(HWND hwnd, const std::wstring& text, bool wrap, int width) {
    RECT r{0, 0, width, 0};
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
    // DT_CALCRECT only measures: it grows r from zero height, and with DT_WORDBREAK it wraps the
    // text at width.
    DrawTextW(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_NOPREFIX | (wrap ? DT_WORDBREAK : 0));
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return SIZE{r.right, r.bottom};
}

namespace {

struct TipSearch {
    HWND tool;
    std::wstring text;
};

BOOL CALLBACK find_tooltip(HWND hwnd, LPARAM lp) {
    auto* search = reinterpret_cast<TipSearch*>(lp);
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    if (lstrcmpW(name, TOOLTIPS_CLASSW) != 0)
        return TRUE;
    wchar_t text[1024] = {};
    TTTOOLINFOW ti{};
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    ti.hwnd = GetWindow(hwnd, GW_OWNER);
    ti.uId = reinterpret_cast<UINT_PTR>(search->tool);
    if (SendMessageW(hwnd, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&ti))) {
        ti.lpszText = text;
        SendMessageW(hwnd, TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&ti));
        search->text = text;
        // Stopping here keeps the first tooltip that knows the tool; a tooltip that does not know
        // it lets the search go on.
        return FALSE;
    }
    return TRUE;
}

}  // namespace

std::wstring tooltip_of(HWND /*panel*/, HWND tool) {
    TipSearch search{tool, {}};
    EnumThreadWindows(GetCurrentThreadId(), &find_tooltip, reinterpret_cast<LPARAM>(&search));
    return search.text;
}

void Win32Panels::SetUp() {
    veld::rte::UseWin32View();
    MainPanels panels;
    ASSERT_NO_FATAL_FAILURE(load_main_panels(panels));
    main_ = panels.main;
    debug_ = panels.debug;
    help_ = panels.help;
    main_window_ = panel_window(main_);
    ASSERT_NE(main_window_, nullptr);
    pump();
}

void Win32Panels::TearDown() {
    CloseCVIRTE();
    veld::install_clock(nullptr);
    // An action may hold references into the test that attached it.
    forget_calls();
}

void Win32Panels::pump() {
    ASSERT_EQ(ProcessPendingInput(), 0);
}

}  // namespace rte_test
