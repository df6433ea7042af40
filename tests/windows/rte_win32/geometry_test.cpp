// Every panel and control of main.uir as native windows: titles, places and sizes scaled by
// the window's DPI, texts, tooltips, the ring's items, the menu bar; the texts whole in their
// rooms; the layout again after a change of DPI. And the layout's own arithmetic.
#include <windows.h>

#include <commctrl.h>

#include <gmock/gmock.h>

#include <cstring>

#include "platform/rte/locate.h"
#include "platform/rte/resource.h"
#include "platform/rte/rte.h"
#include "platform/rte/win32/control_windows.h"
#include "platform/rte/win32/dpi.h"
#include "platform/rte/win32/text_fit.h"
#include "tests/windows/rte_win32/win32_panels.h"
#include "ui/main_uir.h"

namespace {

using rte_test::control_window;
using rte_test::label_window;
using rte_test::rect_in_panel;
using rte_test::scaled;
using rte_test::text_of;
using rte_test::wide;
using veld::rte::ControlKind;

std::wstring class_of(HWND hwnd) {
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

const wchar_t* class_for(ControlKind kind) {
    switch (kind) {
        case ControlKind::CommandButton:
        case ControlKind::ToggleButton:
        case ControlKind::CheckBox:
            return L"Button";
        case ControlKind::Ring:
            return L"ComboBox";
        case ControlKind::Numeric:
        case ControlKind::String:
        case ControlKind::TextBox:
            return L"Edit";
        default:
            return L"Static";
    }
}

bool same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string show(const RECT& r) {
    return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + " - " +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + "]";
}

class Win32Geometry : public rte_test::Win32Panels {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Win32Panels::SetUp());
        std::string error;
        ASSERT_EQ(
            veld::rte::read_resource_file(veld::rte::beside_executable("main.uir"), res_, &error),
            0)
            << error;
        handles_ = {{PANELMAIN, main_}, {PANELDEBUG, debug_}, {PANELHELP, help_}};
    }

    /// Checks every window of @p panel against the resource at @p dpi.
    void check_panel(const veld::rte::PanelDef& def, int panel, int dpi) {
        SCOPED_TRACE(def.constant);
        HWND window = rte_test::panel_window(panel);
        ASSERT_NE(window, nullptr);
        if (def.constant != "PANELMAIN") {  // its title is the program's to set
            EXPECT_EQ(text_of(window), wide(def.title));
        }
        RECT client{};
        ASSERT_TRUE(GetClientRect(window, &client));
        EXPECT_EQ(client.right, veld::rte::win32::scale(def.rect.width, dpi));
        EXPECT_EQ(client.bottom, veld::rte::win32::scale(def.rect.height, dpi));
        for (std::size_t i = 0; i < def.controls.size(); ++i) {
            const veld::rte::ControlDef& d = def.controls[i];
            const int id = static_cast<int>(i) + 2;
            SCOPED_TRACE(d.constant);
            if (d.kind == ControlKind::Timer) {
                EXPECT_EQ(GetDlgItem(window, id), nullptr);
                continue;
            }
            HWND w = control_window(panel, id);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(class_of(w), class_for(d.kind));
            const RECT want = scaled(d.rect, dpi);
            const RECT got = rect_in_panel(w);
            if (d.kind == ControlKind::TextMessage) {
                // Placed at its corner, as large as its text needs (wrapped or smaller where
                // its room is short); the whole text shows.
                EXPECT_EQ(got.left, want.left);
                EXPECT_EQ(got.top, want.top);
                const SIZE need = rte_test::text_extent(w, text_of(w), true, got.right - got.left);
                EXPECT_LE(need.cx, got.right - got.left) << text_of(w).size();
                EXPECT_LE(need.cy, got.bottom - got.top);
            } else if (d.kind == ControlKind::Ring) {
                // The selection field's height is the system's, for the font; within a frame.
                EXPECT_EQ(got.left, want.left);
                EXPECT_EQ(got.top, want.top);
                EXPECT_EQ(got.right, want.right);
                EXPECT_NEAR(got.bottom, want.bottom, veld::rte::win32::scale(3, dpi));
            } else {
                EXPECT_TRUE(same(got, want)) << show(got) << " wanted " << show(want);
            }
            if (d.kind == ControlKind::CommandButton || d.kind == ControlKind::ToggleButton) {
                EXPECT_EQ(text_of(w), wide(d.text));
            }
            if (d.kind == ControlKind::Ring) {
                ASSERT_EQ(SendMessageW(w, CB_GETCOUNT, 0, 0), static_cast<LRESULT>(d.items.size()));
                for (std::size_t k = 0; k < d.items.size(); ++k) {
                    wchar_t item[64] = {};
                    SendMessageW(w, CB_GETLBTEXT, k, reinterpret_cast<LPARAM>(item));
                    EXPECT_EQ(std::wstring(item), wide(d.items[k].text));
                }
            }
            if (!d.tooltip.empty()) {
                EXPECT_EQ(rte_test::tooltip_of(window, w), wide(d.tooltip));
            }
            HWND label = label_window(panel, id);
            if (d.label.empty()) {
                EXPECT_EQ(label, nullptr);
                continue;
            }
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(text_of(label), wide(d.label));
            const RECT at = rect_in_panel(label);
            if (d.label_rect.width > 0) {
                EXPECT_TRUE(same(at, scaled(d.label_rect, dpi))) << show(at);
            } else if (d.label_place == veld::rte::LabelPlace::Right) {
                EXPECT_GT(at.left, want.right);
                EXPECT_LT(at.top, want.bottom);
                EXPECT_GT(at.bottom, want.top);
            }
            const SIZE need = rte_test::text_extent(label, text_of(label), false, 0);
            EXPECT_LE(need.cx, at.right - at.left) << "label cut";
        }
    }

    veld::rte::Resource res_;
    std::map<int, int> handles_;  ///< resource number to panel handle
};

TEST_F(Win32Geometry, WindowsAndControlsFollowTheResource) {
    for (const veld::rte::PanelDef& def : res_.panels)
        check_panel(
            def, handles_.at(def.resource),
            veld::rte::win32::window_dpi(rte_test::panel_window(handles_.at(def.resource))));
}

TEST_F(Win32Geometry, MainPanelHasTheMenuBar) {
    HMENU bar = GetMenu(main_window_);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(GetMenuItemCount(bar), 2);
    wchar_t text[32] = {};
    GetMenuStringW(bar, 0, text, 32, MF_BYPOSITION);
    EXPECT_EQ(std::wstring(text), L"&File") << "Alt+F opens it";
    HMENU file = GetSubMenu(bar, 0);
    ASSERT_NE(file, nullptr);
    GetMenuStringW(file, 0, text, 32, MF_BYPOSITION);
    EXPECT_EQ(std::wstring(text), L"Exit");
    GetMenuStringW(bar, 1, text, 32, MF_BYPOSITION);
    EXPECT_EQ(std::wstring(text), L"&Help") << "Alt+H picks it";
    EXPECT_EQ(GetSubMenu(bar, 1), nullptr) << "Help is a command on the bar itself";
    EXPECT_EQ(GetMenu(rte_test::panel_window(debug_)), nullptr);
}

// The main panel's Debug, Help and Close buttons lie below its visible area: their keys reach
// them, Tab does not.
TEST_F(Win32Geometry, TabVisitsOnlyControlsInSight) {
    const auto tab_stop = [this](int id) {
        return (GetWindowLongPtrW(control_window(main_, id), GWL_STYLE) & WS_TABSTOP) != 0;
    };
    EXPECT_TRUE(tab_stop(PANELMAIN_DATA_SELECT));
    EXPECT_TRUE(tab_stop(PANELMAIN_PRBS_RESET_BUTTON));
    EXPECT_FALSE(tab_stop(PANELMAIN_DEBUG));
    EXPECT_FALSE(tab_stop(PANELMAIN_HELP_BUTTON_F1));
    EXPECT_FALSE(tab_stop(PANELMAIN_CLOSE));
    EXPECT_FALSE(tab_stop(PANELMAIN_PLACEHOLDER));
    SetFocus(control_window(main_, PANELMAIN_DATA_SELECT));
    PostMessageW(control_window(main_, PANELMAIN_DATA_SELECT), WM_KEYDOWN, VK_TAB, 0);
    pump();
    EXPECT_EQ(GetFocus(), control_window(main_, PANELMAIN_PRBS_RESET_BUTTON));
}

// A window moved to a monitor of another scale lays itself out again at the new DPI, and back.
TEST_F(Win32Geometry, LaysOutAgainWhenTheDpiChanges) {
    for (const int dpi : {144, 192, 96}) {
        SCOPED_TRACE(dpi);
        for (const veld::rte::PanelDef& def : res_.panels) {
            HWND w = rte_test::panel_window(handles_.at(def.resource));
            RECT suggested{};
            ASSERT_TRUE(GetWindowRect(w, &suggested));
            SendMessageW(w, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                         reinterpret_cast<LPARAM>(&suggested));
            check_panel(def, handles_.at(def.resource), dpi);
            RECT now{};
            GetWindowRect(w, &now);
            EXPECT_EQ(now.left, suggested.left);
            EXPECT_EQ(now.top, suggested.top);
        }
    }
}

// At 150 % every panel, frame and title bar included, lies whole on a 1920 x 1080 screen.
TEST_F(Win32Geometry, EveryPanelIsWholeOnTheScreen) {
    ASSERT_EQ(DisplayPanel(debug_), 0);
    ASSERT_EQ(DisplayPanel(help_), 0);
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    for (const auto& [resource, panel] : handles_) {
        HWND w = rte_test::panel_window(panel);
        RECT r{};
        ASSERT_TRUE(GetWindowRect(w, &r));
        ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), &mi));
        EXPECT_GE(r.left, mi.rcWork.left) << resource;
        EXPECT_GE(r.top, mi.rcWork.top) << resource;
        EXPECT_LE(r.right, mi.rcWork.right) << resource;
        EXPECT_LE(r.bottom, mi.rcWork.bottom) << resource;
    }
}

// --- The layout's arithmetic -----------------------------------------------------------------

TEST(KeepInside, MovesTheLeastAndKeepsTheTopLeftCorner) {
    using veld::rte::win32::keep_inside;
    const RECT screen{0, 0, 1920, 1080};
    struct Case {
        RECT want;
        RECT expect;
    };
    const Case cases[] = {
        {{10, 10, 110, 60}, {10, 10, 110, 60}},               // inside: stays
        {{-8, -40, 392, 160}, {0, 0, 400, 200}},              // above and left: moved in
        {{1900, 1000, 2000, 1100}, {1820, 980, 1920, 1080}},  // below and right
        {{-10, -10, 2000, 1200}, {0, 0, 2010, 1210}},         // larger: its corner wins
    };
    for (const Case& c : cases) {
        const RECT got = keep_inside(c.want, screen);
        EXPECT_TRUE(same(got, c.expect)) << show(c.want) << " -> " << show(got);
    }
}

TEST(TextRoom, StopsAtTheFrameAndTheNextControl) {
    using veld::rte::win32::text_room;
    const RECT area{0, 0, 375, 281};
    const RECT frame{19, 38, 145, 113};  // the debug panel's generator frame
    // "Will Need Reset" at [87, 102]: a button below it, the frame around it.
    const RECT place{102, 87, 141, 107};
    const RECT below{102, 120, 140, 140};
    const RECT left_of_it{22, 86, 35, 99};  // lies left: no bound
    const RECT room = text_room(place, area, {frame}, {below, left_of_it}, 2);
    EXPECT_EQ(room.left, 102);
    EXPECT_EQ(room.top, 87);
    EXPECT_EQ(room.right, 143);   // the frame's inner edge
    EXPECT_EQ(room.bottom, 111);  // the frame's inner edge comes before the button
    // With no frame the button below bounds it, and the panel's edge the right.
    const RECT open = text_room(place, area, {}, {below}, 2);
    EXPECT_EQ(open.right, 375);
    EXPECT_EQ(open.bottom, 120);
    // A control the text overlaps does not bound it; the room never shrinks below the place.
    const RECT overlapped = text_room(place, area, {}, {RECT{100, 90, 200, 100}}, 2);
    EXPECT_EQ(overlapped.right, 375);
}

TEST(FitText, WrapsThenShrinksThenGivesUp) {
    using veld::rte::win32::fit_text;
    // A text 100 wide and 10 high at 11 pixels, scaled with the font; wrapped it takes half
    // the width and twice the height.
    const auto measure = [](int px, bool wrap, int) {
        const LONG w = 100 * px / 11;
        const LONG h = 10 * px / 11;
        return wrap ? SIZE{w / 2, 2 * h} : SIZE{w, h};
    };
    const RECT place{0, 0, 0, 0};
    struct Case {
        RECT room;
        int pixels;
        bool wrap;
        bool fits;
    };
    const Case cases[] = {
        {{0, 0, 200, 50}, 11, false, true},  // room enough
        {{0, 0, 60, 50}, 11, true, true},    // wrapped
        {{0, 0, 45, 18}, 10, true, true},    // wrapped and smaller
        {{0, 0, 20, 5}, 7, true, false},     // nothing fits: the smallest, wrapped
    };
    for (const Case& c : cases) {
        const auto fit = fit_text(place, c.room, 11, 7, measure);
        EXPECT_EQ(fit.pixels, c.pixels) << show(c.room);
        EXPECT_EQ(fit.wrap, c.wrap) << show(c.room);
        EXPECT_EQ(fit.fits, c.fits) << show(c.room);
    }
}

}  // namespace
