// The Win32 view: windows for the panels, message boxes, and the session's end. The loop and
// the waits are in view_loop.cpp.
//
// Quit requests: the console's (Ctrl+C, Ctrl+Break, a closed console) set an event that a
// registered wait turns into a message to the view's own window, so that it is heard in every
// message loop the thread runs: the view's, a message box's, a menu's, a window being moved.
// The session's end comes to the same window as WM_QUERYENDSESSION, which is only answered,
// and WM_ENDSESSION, at which the program leaves if the session does end.
#include "platform/rte/win32/win32_view.h"

#include <windows.h>

#include <commctrl.h>

#include "platform/files/wide_text.h"
#include "platform/rte/dispatch.h"
#include "platform/rte/signals.h"
#include "platform/rte/state.h"
#include "platform/rte/win32/view_impl.h"

namespace veld::rte::win32 {
namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002  // Windows 10 1803; mingw-w64 10 lacks it
#endif

constexpr const wchar_t* kOwnClass = L"VeldRunTimeView";
/// Last stretch of a Delay slept precisely after a high-resolution timer, and after a timer of
/// the system's default 15.6 ms resolution.
constexpr Duration kFineMargin = std::chrono::microseconds(1500);
constexpr Duration kCoarseMargin = std::chrono::milliseconds(16);

VOID CALLBACK quit_event_set(PVOID own_window, BOOLEAN /*timed_out*/) {
    // On a thread of the pool: only a message crosses to the UI thread. A view that has gone
    // meanwhile has no window to post to, and the post fails.
    static_cast<void>(PostMessageW(static_cast<HWND>(own_window), kQuitSignalMessage, 0, 0));
}

/// Finds the message box among the windows the thread activates while the box is up; a box
/// that a quit request came for before it showed goes at once.
HHOOK g_popup_hook = nullptr;
HWND* g_popup_slot = nullptr;
bool* g_dismiss_slot = nullptr;

LRESULT CALLBACK popup_hook(int code, WPARAM wp, LPARAM lp) {
    if (code == HCBT_ACTIVATE && g_popup_slot != nullptr && *g_popup_slot == nullptr) {
        const auto hwnd = reinterpret_cast<HWND>(wp);
        wchar_t name[16] = {};
        // The system's dialog class: the message box (there is no other dialog while it is up).
        if (GetClassNameW(hwnd, name, 16) > 0 && lstrcmpW(name, L"#32770") == 0) {
            *g_popup_slot = hwnd;
            if (g_dismiss_slot != nullptr && *g_dismiss_slot)
                static_cast<void>(PostMessageW(hwnd, WM_COMMAND, IDOK, 0));  // its own queue
        }
    }
    return CallNextHookEx(g_popup_hook, code, wp, lp);
}

}  // namespace

Win32View& view() {
    static Win32View v;
    return v;
}

bool Win32View::start(char* /*argv*/[]) {
    make_thread_dpi_aware();
    INITCOMMONCONTROLSEX icc{};
    icc.dwSize = sizeof icc;
    icc.dwICC = ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES;
    if (!InitCommonControlsEx(&icc)) {
        // Without visual styles (no manifest) the standard classes are the system's own; the
        // tooltips still come from here.
        icc.dwICC = ICC_WIN95_CLASSES;
        static_cast<void>(InitCommonControlsEx(&icc));
    }
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (!GetClassInfoExW(instance, kOwnClass, &wc)) {
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &Win32View::own_proc;
        wc.hInstance = instance;
        wc.lpszClassName = kOwnClass;
        if (RegisterClassExW(&wc) == 0)
            return false;
    }
    if (!PanelWindow::register_class())
        return false;
    // A hidden top-level window, not a message-only one: only top-level windows hear of the
    // session's end.
    own_ = CreateWindowExW(WS_EX_TOOLWINDOW, kOwnClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           instance, this);
    if (own_ == nullptr)
        return false;
    wait_timer_ = CreateWaitableTimerExW(
        nullptr, nullptr,
        CREATE_WAITABLE_TIMER_MANUAL_RESET | CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
        TIMER_ALL_ACCESS);
    wait_margin_ = kFineMargin;
    if (wait_timer_ == nullptr) {
        // Before Windows 10 1803 there is no high-resolution timer.
        wait_timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_MANUAL_RESET,
                                             TIMER_ALL_ACCESS);
        wait_margin_ = kCoarseMargin;
    }
    // From the start, not only once the loop runs: a message box shown during start-up must
    // not keep a quit request waiting.
    watch_quit_event();
    return true;
}

void Win32View::stop() {
    if (quit_wait_ != nullptr) {
        // Waits for a callback of the pool under way, so that none posts to a window gone.
        static_cast<void>(UnregisterWaitEx(quit_wait_, INVALID_HANDLE_VALUE));
        quit_wait_ = nullptr;
    }
    windows_.clear();
    retired_.clear();
    if (own_ != nullptr) {
        SetWindowLongPtrW(own_, GWLP_USERDATA, 0);
        static_cast<void>(DestroyWindow(own_));  // a window of ours
        own_ = nullptr;
    }
    if (wait_timer_ != nullptr) {
        static_cast<void>(CloseHandle(wait_timer_));  // a handle of ours
        wait_timer_ = nullptr;
    }
    in_loop_ = false;
    wake_posted_ = false;
    armed_due_ = Duration::max();
    armed_ms_ = 0;
    last_served_ = Duration{};
    popup_ = nullptr;
    popup_open_ = false;
    exit_ran_ = false;
    session_ended_ = false;
}

void Win32View::panel_changed(const Panel& panel, PanelChange change) {
    if (change == PanelChange::Loaded) {
        windows_[panel.handle] = std::make_unique<PanelWindow>(panel);
        return;
    }
    const auto it = windows_.find(panel.handle);
    if (it == windows_.end())
        return;
    if (change == PanelChange::Discarding) {
        // A callback of this very window may be under way: the window goes once it is over.
        it->second->retire();
        retired_.push_back(std::move(it->second));
        windows_.erase(it);
        return;
    }
    it->second->show_panel_change(panel, change);
}

void Win32View::control_changed(const Panel& panel, const Control& control, ControlChange change) {
    const auto it = windows_.find(panel.handle);
    if (it == windows_.end())
        return;
    // A callback that is still running shows what it writes at once, unless the windows were
    // served a moment ago: then the next serve (its next wait, or its end) paints it.
    it->second->show_control_change(control, change,
                                    busy() && clock().now() - last_served_ >= kServeEvery);
}

void Win32View::bury() {
    retired_.clear();
}

HWND Win32View::window(int panel) const {
    const auto it = windows_.find(panel);
    return it == windows_.end() ? nullptr : it->second->hwnd();
}

void Win32View::popup(const char* title, const char* message) {
    if (session_ended_)
        return;  // nobody is left to answer it
    // Centred on the panel the operator works in; when none is active (at start-up, or with
    // another window in front), on the first panel shown.
    HWND owner = nullptr;
    const HWND active = GetActiveWindow();
    for (const auto& [handle, w] : windows_)
        if (w->hwnd() == active && IsWindowVisible(active))
            owner = active;
    for (auto it = windows_.begin(); owner == nullptr && it != windows_.end(); ++it)
        if (IsWindowVisible(it->second->hwnd()))
            owner = it->second->hwnd();
    // Modal to the whole program: the box disables its owner, the view the other panels.
    std::vector<HWND> disabled;
    for (const auto& [handle, w] : windows_) {
        const HWND h = w->hwnd();
        if (h != nullptr && h != owner && IsWindowEnabled(h)) {
            static_cast<void>(EnableWindow(h, FALSE));
            disabled.push_back(h);
        }
    }
    const std::wstring text = veld::files::widen(message);
    const std::wstring caption = veld::files::widen(title);
    popup_ = nullptr;
    popup_open_ = true;
    dismiss_pending_ = false;
    HWND* const outer_slot = g_popup_slot;
    bool* const outer_dismiss = g_dismiss_slot;
    const HHOOK outer_hook = g_popup_hook;
    g_popup_slot = &popup_;
    g_dismiss_slot = &dismiss_pending_;
    g_popup_hook = SetWindowsHookExW(WH_CBT, &popup_hook, nullptr, GetCurrentThreadId());
    const UINT modality = owner != nullptr ? MB_APPLMODAL : MB_TASKMODAL;
    // The only answer is OK; a box that could not be shown is as good as answered.
    static_cast<void>(
        MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK | modality | MB_SETFOREGROUND));
    if (g_popup_hook != nullptr)
        static_cast<void>(UnhookWindowsHookEx(g_popup_hook));  // our own hook
    g_popup_hook = outer_hook;
    g_popup_slot = outer_slot;
    g_dismiss_slot = outer_dismiss;
    popup_open_ = false;
    dismiss_pending_ = false;
    popup_ = nullptr;
    for (HWND h : disabled)
        if (IsWindow(h))
            static_cast<void>(EnableWindow(h, TRUE));
}

void Win32View::dismiss_popup() {
    // Nobody may be left to answer a message box when the program is asked to quit: it is
    // dismissed, so that the code that showed it finishes and the exit sequence can run.
    if (!popup_open_)
        return;
    if (popup_ != nullptr && IsWindow(popup_)) {
        static_cast<void>(EndDialog(popup_, IDOK));  // the box's own thread: succeeds
    } else {
        dismiss_pending_ = true;
    }
}

void Win32View::watch_quit_event() {
    HANDLE event = quit_signal_event();
    if (event == nullptr || own_ == nullptr)
        return;
    if (quit_wait_ != nullptr) {
        // The wait fired once and is spent; a pool callback still under way only posts.
        static_cast<void>(UnregisterWaitEx(quit_wait_, nullptr));
        quit_wait_ = nullptr;
    }
    if (!RegisterWaitForSingleObject(&quit_wait_, event, &quit_event_set, own_, INFINITE,
                                     WT_EXECUTEONLYONCE))
        quit_wait_ = nullptr;  // out of resources: quit requests are taken when input is
}

void Win32View::on_quit_signal() {
    const bool arrived = take_quit_signal_woken();
    watch_quit_event();
    if (!arrived)
        return;
    dismiss_popup();
    when_idle([] { deliver_quit_signal(); }, {InputKind::QuitSignal, 0, 0});
}

void Win32View::on_session_end() {
    if (exit_ran_)
        return;
    session_ended_ = true;
    dismiss_popup();
    // The system may end the process as soon as WM_ENDSESSION is answered. A callback still
    // under way (a Delay, a message box inside it) cannot finish before that: the program's
    // handler runs now, so that the settings are saved and the bridge closed all the same. A
    // console's quit request held back until then is the same request: it runs here instead.
    static_cast<void>(held_input({InputKind::QuitSignal, 0, 0}, true));
    exit_ran_ = true;
    deliver_quit_signal();
}

LRESULT CALLBACK Win32View::own_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        static_cast<Win32View*>(cs->lpCreateParams)->own_ = hwnd;
    }
    auto* self = reinterpret_cast<Win32View*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr)
        return DefWindowProcW(hwnd, msg, wp, lp);
    return self->handle_own(msg, wp, lp);
}

void Win32View::watch_front_requests(const FrontRequests& requests, int panel) {
    front_message_ = requests.message;
    front_panel_ = panel;
}

void Win32View::bring_to_front() {
    const HWND hwnd = window(front_panel_);
    if (hwnd == nullptr || !IsWindowVisible(hwnd))
        return;
    if (IsIconic(hwnd))
        static_cast<void>(ShowWindow(hwnd, SW_RESTORE));  // the former visibility
    // Allowed because the copy that asked, which the user just started, let this process take
    // the foreground; otherwise the window flashes on the task bar, as Windows wants.
    static_cast<void>(SetForegroundWindow(popup_ != nullptr ? popup_ : hwnd));
}

LRESULT Win32View::handle_own(UINT msg, WPARAM wp, LPARAM lp) {
    // A registered message has no constant to switch on. Only the view's own window takes it:
    // the broadcast reaches every top-level window of the process.
    if (msg == front_message_ && front_message_ != 0) {
        bring_to_front();
        return 0;
    }
    switch (msg) {
        case kWakeMessage:
            wake_posted_ = false;
            if (!busy())
                run_deferred();
            arm();
            return 0;
        case kQuitSignalMessage:
            on_quit_signal();
            return 0;
        case WM_TIMER:
            on_pump();
            return 0;
        case WM_QUERYENDSESSION:
            // Only a question: another program may still cancel the log-off, and the operator
            // must then find the program as it was. Nothing is done before the answer comes.
            return TRUE;
        case WM_ENDSESSION:
            // FALSE: the log-off or shut-down was cancelled; the program goes on.
            if (wp != FALSE)
                on_session_end();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(own_, msg, wp, lp);
}

}  // namespace veld::rte::win32

namespace veld::rte {

void UseWin32View() {
    use_view(&win32::view());
}

void* win32_panel_window(int panel) {
    return win32::view().window(panel);
}

}  // namespace veld::rte
