#pragma once
// One top-level window per loaded panel: a fixed-size client area at the resource's screen
// position, the panel's menu bar above it, its controls at their pixel places, its command
// buttons' shortcut keys, and its tooltips; all of it scaled by the window's DPI. The window's
// frame, title bar included, is kept inside the monitor's work area: the resource's position
// is kept where the frame fits, and the window is moved just enough where it does not.

#include <windows.h>

#include <memory>
#include <vector>

#include "platform/rte/state.h"
#include "platform/rte/view.h"
#include "platform/rte/win32/control_windows.h"
#include "platform/rte/win32/dpi.h"

namespace veld::rte::win32 {

class PanelWindow {
  public:
    explicit PanelWindow(const Panel& panel);
    ~PanelWindow();
    PanelWindow(const PanelWindow&) = delete;
    PanelWindow& operator=(const PanelWindow&) = delete;

    /// @return the window, or null when it could not be made.
    [[nodiscard]] HWND hwnd() const { return hwnd_; }
    [[nodiscard]] int dpi() const { return dpi_; }

    void show_panel_change(const Panel& panel, PanelChange change);
    /// @param paint_now draw the change at once (a callback that is still running).
    void show_control_change(const Control& c, ControlChange change, bool paint_now);
    /// Keys the panel takes before its controls see them: shortcut keys, Tab, Enter in a
    /// string. @return true when @p msg was taken.
    bool pre_translate(const MSG& msg);
    /// Shows the mouse's moves over the panel's windows to its tooltips (the loop relays them,
    /// so that no control window needs subclassing for its tooltip).
    void relay_to_tooltips(const MSG& msg) const;
    /// The panel was discarded: the window hides and takes no more input; it is destroyed
    /// once no message of its own can be under way.
    void retire();

    /// Registers the window class. @return false when the system refused it.
    static bool register_class();

  private:
    static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);

    void build_menu_bar(const Panel& panel);
    /// Sizes and positions the window for @p panel at the present DPI; @p suggested, from
    /// WM_DPICHANGED, gives the position the system chose.
    void place(const Panel& panel, const RECT* suggested = nullptr);
    /// Moves the window the least that brings it whole onto its monitor's work area.
    void keep_on_screen();
    /// Places every control at the present DPI and fits the text messages.
    void lay_out(const Panel& panel);
    /// Shortens each text box's scroll bar to end above the controls over its lower corner.
    void clear_scroll_bars(const Panel& panel);
    /// Fits every text message into its room.
    void fit_texts(const Panel& panel);
    void on_dpi_changed(int dpi, const RECT* suggested);
    void move_focus(bool back);
    [[nodiscard]] Layout layout() const;
    [[nodiscard]] ControlWindow* window_of(int id) const;
    [[nodiscard]] DWORD style() const;

    int handle_;
    HWND hwnd_ = nullptr;
    HWND tooltip_ = nullptr;
    HMENU menu_ = nullptr;
    int dpi_ = kBaseDpi;
    RECT visible_{};  ///< the client area the resource shows, resource pixels
    COLORREF background_;
    HBRUSH background_brush_ = nullptr;
    std::unique_ptr<FontCache> fonts_;
    std::vector<std::unique_ptr<ControlWindow>> controls_;  ///< index = control id - 2
    std::vector<std::size_t> tab_order_;  ///< indices of controls_ as the panel is read
    HWND last_focus_ = nullptr;  ///< the control that had the focus when the window was left
    bool retired_ = false;
};

}  // namespace veld::rte::win32
