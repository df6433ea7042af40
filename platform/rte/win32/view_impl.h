#pragma once
// The Win32 view's object, shared by its parts: the windows and the popups
// (win32_view.cpp), and the loop and the waits (view_loop.cpp).
//
// Rules it keeps, as the run-time states them: one callback at a time; timer ticks only inside
// RunUserInterface and never while a callback, a popup or a Delay is under way; waits that
// cost nothing (the thread blocks in the system until a message, a tick or a quit request
// comes); input that arrives while the program is busy is held back by the run-time and run
// once it is idle.

#include <windows.h>

#include <map>
#include <memory>
#include <vector>

#include "platform/rte/view.h"
#include "platform/rte/win32/panel_window.h"

namespace veld::rte::win32 {

/// How long the windows may go unserved (unpainted, sent messages unanswered) while a
/// callback runs: well under what a person notices and the desktop's liveness check allows.
/// A callback that waits in short stretches, or writes to controls and soon ends, leaves
/// the painting to the next serve instead of asking the system for each (under Wine, each a
/// call to its server).
inline constexpr Duration kServeEvery = std::chrono::milliseconds(50);

/// Messages to the view's own window.
inline constexpr UINT kWakeMessage = WM_APP + 1;        ///< run what was held back, re-arm
inline constexpr UINT kQuitSignalMessage = WM_APP + 2;  ///< a quit request has arrived

class Win32View final : public View {
  public:
    bool start(char* argv[]) override;
    void stop() override;
    void panel_changed(const Panel& panel, PanelChange change) override;
    void control_changed(const Panel& panel, const Control& control, ControlChange change) override;
    void run() override;
    void wake() override;
    void take_input() override;
    void popup(const char* title, const char* message) override;
    void delay(Duration d) override;
    void watch_front_requests(const FrontRequests& requests, int panel) override;

    /// @return the window of panel @p panel, or null.
    [[nodiscard]] HWND window(int panel) const;
    /// @return the view's own window: hidden, it hears of the session's end and carries the
    /// wake-ups and the timer.
    [[nodiscard]] HWND own_window() const { return own_; }

  private:
    static LRESULT CALLBACK own_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT handle_own(UINT msg, WPARAM wp, LPARAM lp);

    /// Translates and dispatches @p msg, letting the panel it is for take its keys first.
    void dispatch(MSG& msg);
    /// Arms the timer for the earliest tick due (none outside the loop or while none is due).
    void arm();
    /// The timer expired: fires the ticks due unless the program is busy.
    void on_pump();
    /// Paints what waits to be painted and answers messages sent from other threads, taking
    /// no input. Bounded: a window that never validates cannot hold the wait.
    void serve_paint();

    /// A quit request: the message box that is up is dismissed and the program's handler runs
    /// as soon as no callback runs.
    void on_quit_signal();
    /// Watches the quit event again (the registered wait fires once per request).
    void watch_quit_event();
    /// The session ends (WM_ENDSESSION with TRUE): the program's handler runs before the
    /// message is answered.
    void on_session_end();
    void dismiss_popup();
    /// Brings the panel of the requests to the front (a message box that is up stays above).
    void bring_to_front();
    /// Destroys the windows of discarded panels.
    void bury();

    HWND own_ = nullptr;
    HANDLE wait_timer_ = nullptr;  ///< waitable timer for Delay's served stretch
    Duration wait_margin_{};       ///< last stretch of a Delay slept precisely
    HANDLE quit_wait_ = nullptr;   ///< registered wait on the quit event
    std::map<int, std::unique_ptr<PanelWindow>> windows_;
    std::vector<std::unique_ptr<PanelWindow>> retired_;
    bool in_loop_ = false;
    bool wake_posted_ = false;
    /// When the pump timer, as last set, expires (Duration::max(): not armed).
    Duration armed_due_ = Duration::max();
    long long armed_ms_ = 0;  ///< the pump timer's interval as last set (0: none)
    /// When the windows were last served (painted, sent messages answered), for the waits.
    Duration last_served_{};
    HWND popup_ = nullptr;    ///< the message box being shown
    UINT front_message_ = 0;  ///< the broadcast that asks for the front; 0: none
    int front_panel_ = 0;     ///< the panel it brings to the front
    bool popup_open_ = false;
    bool dismiss_pending_ = false;  ///< a quit came before the box showed: it goes at once
    bool exit_ran_ = false;         ///< the session's end has had the handler run
    bool session_ended_ = false;    ///< nobody is left to answer a message box
};

Win32View& view();

}  // namespace veld::rte::win32
