#pragma once
// One native child window per control kind, kept in step with the model: buttons, check
// boxes, a drop-down list for a ring, edit boxes for numerics, strings and the log, static
// texts, frames, and owner-drawn LEDs. The windows hand the operator's actions to the
// run-time's input calls; they never change a value on their own (check boxes are not
// automatic: the model's value sets the check).

#include <windows.h>

#include <memory>
#include <string>

#include "platform/rte/state.h"
#include "platform/rte/view.h"
#include "platform/rte/win32/dpi.h"
#include "platform/rte/win32/log_box.h"

namespace veld::rte::win32 {

/// Child window identifiers: a control's window carries its control identifier, its label
/// that plus kLabelIdBase; menu commands are menu item identifiers plus kMenuIdBase.
inline constexpr int kLabelIdBase = 0x1000;
inline constexpr int kMenuIdBase = 0x2000;
/// A text box's scroll bar carries the box's identifier plus kScrollBarIdBase.
inline constexpr int kScrollBarIdBase = 0x3000;

/// The windows of one control and what the view keeps to draw them.
struct ControlWindow {
    ControlWindow() = default;
    ~ControlWindow();
    ControlWindow(const ControlWindow&) = delete;
    ControlWindow& operator=(const ControlWindow&) = delete;

    int panel = 0;  ///< panel handle
    int id = 0;     ///< control identifier
    ControlKind kind = ControlKind::Decoration;
    HWND hwnd = nullptr;          ///< the control's window (null for a timer)
    HWND label = nullptr;         ///< its label, or null
    HWND bar = nullptr;           ///< a text box's scroll bar
    int bar_clear = 0;            ///< pixels the scroll bar ends above the box's lower edge
    WNDPROC base_proc = nullptr;  ///< the window class's procedure under the view's
    HBRUSH text_brush = nullptr;  ///< background of an edit box (ATTR_TEXT_BGCOLOR)
    COLORREF text_colour = RGB(255, 255, 255);
    COLORREF on = 0;  ///< LED colours
    COLORREF off = 0;
    bool lit = false;
    bool picked = false;          ///< a ring's last notification was a pick from its list
    int font_pixels = 0;          ///< the character height the control's text shows in now
    bool margins_set = false;     ///< a readout's margins hold since its font was last set
    std::unique_ptr<LogBox> log;  ///< a text box's log

    /// The value the window shows, as last set, for the kinds the operator cannot change in the
    /// window itself (check boxes are not automatic; readouts and text messages take no
    /// typing): compared with this, a value set again costs no message to the window.
    int shown_check = -1;
    bool text_known = false;
    std::wstring shown_text;

    /// The attributes the windows show, as last applied: a refresh that sets them again to
    /// the same values changes no window (under Wine every window call has its price).
    struct Shown {
        bool valid = false;
        Rect rect;
        std::string label;
        std::string tooltip;
        bool visible = true;
        bool dimmed = false;
        int text_bgcolor = 0;
        int dpi = 0;
        RECT area{};  ///< the panel's visible area the place was judged against
    } shown;
};

/// What placing a control needs to know about its panel window.
struct Layout {
    HWND window = nullptr;   ///< the panel window
    HWND tooltip = nullptr;  ///< the panel's tooltip window
    int dpi = kBaseDpi;
    FontCache* fonts = nullptr;
    RECT visible{};  ///< the panel's client area in resource pixels
};

/// Creates the windows of @p c in @p layout.window (none for a timer), shows its value and
/// attributes and places it.
std::unique_ptr<ControlWindow> make_control_window(const Panel& panel, const Control& c,
                                                   const Layout& layout);
/// Places the windows of @p c at @p layout's DPI, in its fonts.
void place_control(ControlWindow& w, const Control& c, const Layout& layout);
/// Shows @p c's value (@p change says how it changed) or, for ControlChange::Attribute, its
/// attributes (places, texts, tooltip, dimming, visibility, colour). A window already showing
/// what is asked is left as it is. @return true when any window changed.
bool show_control(ControlWindow& w, const Control& c, ControlChange change, const Layout& layout);
/// Hands a notification (WM_COMMAND's @p code) from @p w's window to the run-time.
void control_command(ControlWindow& w, int code);
/// Hands a scroll bar's WM_VSCROLL @p code from @p bar to its text box.
void control_scroll(HWND bar, int code);
/// Hands the Enter key in @p w's window to the run-time. @return true when it took it.
bool control_enter(ControlWindow& w);

/// @return the size @p text takes in @p font: one line, or wrapped at @p width when @p wrap.
/// Measured in a memory context made once, not in a window's own (fetching and releasing that
/// is, under Wine, a call to its server each time).
SIZE measure_text(HFONT font, const std::wstring& text, bool wrap = false, int width = 0);

/// @return the control windows' lookup for @p hwnd (a control's or its label's window).
ControlWindow* control_of(HWND hwnd);

/// @return @p text with '&' doubled, for windows that underline after it.
std::wstring no_mnemonics(const std::wstring& text);

}  // namespace veld::rte::win32
