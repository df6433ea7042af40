// The Win32 view's loop and waits.
//
// Timers: one system timer on the view's own window is armed for the earliest tick the model
// has due, and fires the due ticks when it expires unless a callback, a popup or a Delay is
// under way (message boxes and menus run loops of their own, which deliver it too). A tick
// that falls due then waits, with nothing armed, until that work ends and wakes the view,
// which fires it and arms the next one: the program never polls while it waits. Input that
// reaches a control while the program is busy is held back by the run-time and replayed as
// soon as it is idle.
#include <algorithm>

#include "platform/rte/dispatch.h"
#include "platform/rte/input.h"
#include "platform/rte/state.h"
#include "platform/rte/win32/view_impl.h"

namespace veld::rte::win32 {
namespace {

constexpr UINT_PTR kPumpTimer = 1;
/// Longest a system timer is armed for; it is armed again when it expires early.
constexpr long long kLongestArmMs = 60'000;
/// Waits shorter than this past the precise margin are slept, with no message wait of their
/// own: a wake-up would cost more than the few milliseconds it could serve (the 3 ms before
/// each switch read-back, ten thousand of them in the loopback test).
constexpr Duration kShortestServedWait = std::chrono::milliseconds(5);

/// Most messages one take of input or paint handles: it returns at once, as promised.
constexpr int kMostTaken = 256;
/// The system's timer runs, but for a time that no longer matches a tick (it has just fired,
/// or could not be set): the next arm sets it.
constexpr Duration kArmedUnknown = Duration::min();
/// How late past its due time a tick may come when the timer is left at its interval: less
/// than the system's own timer resolution (15.6 ms by default on Windows).
constexpr long long kLateTickMs = 10;

/// A press in a window's frame: the title bar (a move), the menu bar, the scroll bars and
/// the frame's buttons each start a loop of the system's own.
bool is_frame_press(UINT msg) {
    switch (msg) {
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONDBLCLK:
        case WM_NCRBUTTONDOWN:
        case WM_NCRBUTTONDBLCLK:
        case WM_NCMBUTTONDOWN:
        case WM_NCMBUTTONDBLCLK:
        case WM_NCXBUTTONDOWN:
        case WM_NCXBUTTONDBLCLK:
            return true;
        default:
            return false;
    }
}

/// A press on a scroll bar control (the log's), which tracks the mouse in a loop of its own.
bool is_scroll_bar_press(const MSG& msg) {
    if (msg.message != WM_LBUTTONDOWN && msg.message != WM_LBUTTONDBLCLK)
        return false;
    const ControlWindow* w = control_of(msg.hwnd);
    return w != nullptr && w->bar == msg.hwnd;
}

bool is_system_key(UINT msg) {
    return msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP || msg == WM_SYSCHAR || msg == WM_SYSDEADCHAR;
}

}  // namespace

void Win32View::dispatch(MSG& msg) {
    const HWND root = msg.hwnd != nullptr ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (root != nullptr) {
        for (const auto& [handle, w] : windows_) {
            if (w->hwnd() == root) {
                w->relay_to_tooltips(msg);
                if (w->pre_translate(msg))
                    return;
                break;
            }
        }
    }
    static_cast<void>(TranslateMessage(&msg));  // whether it made a character or not
    static_cast<void>(DispatchMessageW(&msg));  // the window procedure's result
}

void Win32View::run() {
    in_loop_ = true;
    arm();
    MSG msg;
    while (!state().quit_requested) {
        bury();
        if (!busy() && has_deferred()) {
            run_deferred();
            continue;
        }
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == -1)
            break;  // only for bad arguments: the loop cannot go on
        if (got == 0)
            continue;  // WM_QUIT: only QuitUserInterface ends the run-time's loop
        // Painting and sent messages come before any other message: the windows were served.
        last_served_ = clock().now();
        dispatch(msg);
    }
    in_loop_ = false;
    static_cast<void>(KillTimer(own_, kPumpTimer));  // none armed is fine
    armed_due_ = Duration::max();
    armed_ms_ = 0;
}

void Win32View::wake() {
    if (own_ == nullptr)
        return;
    if (state().quit_requested) {
        // The loop may be blocked in the system (the request came in a message sent from
        // another thread, the session's end): a message gets it going to see the request.
        if (in_loop_ && !wake_posted_)
            wake_posted_ = PostMessageW(own_, kWakeMessage, 0, 0) != FALSE;
        return;
    }
    // Outside the loop (the program's start-up code) nothing else would run what was held
    // back: a quit request that dismissed a start-up message box is handled the moment the
    // box closes, before the program goes on to the board.
    if (!in_loop_ && !busy()) {
        run_deferred();
        return;
    }
    if (has_deferred() && !wake_posted_)
        wake_posted_ = PostMessageW(own_, kWakeMessage, 0, 0) != FALSE;
    arm();
}

void Win32View::arm() {
    if (own_ == nullptr)
        return;
    const Duration due = next_timer_due();
    if (!in_loop_ || due == Duration::max()) {
        if (armed_due_ != Duration::max())
            static_cast<void>(KillTimer(own_, kPumpTimer));  // none armed is fine
        armed_due_ = Duration::max();
        armed_ms_ = 0;
        return;
    }
    // Armed for this very tick already (the end of a callback and the tick's own pump both
    // arm): each arm is a call to the system, under Wine one to its server.
    if (due == armed_due_)
        return;
    const auto ms = std::clamp<long long>(
        std::chrono::ceil<std::chrono::milliseconds>(due - clock().now()).count(),
        USER_TIMER_MINIMUM, kLongestArmMs);
    // The timer has just fired and goes on at its interval: where that brings it to the next
    // tick, or a few milliseconds after (a tick served that late is served as the system's
    // timers serve any), it is left as it is. With the panels' ticks at 0.2 and 0.5 s that
    // is most ticks.
    if (armed_due_ == kArmedUnknown && armed_ms_ >= ms && armed_ms_ - ms <= kLateTickMs) {
        armed_due_ = due;
        return;
    }
    // The system rounds up to its own least interval; a failed arm (out of timers) leaves the
    // ticks to the next wake-up. Setting the timer again replaces its interval.
    const UINT_PTR armed = SetTimer(own_, kPumpTimer, static_cast<UINT>(ms), nullptr);
    armed_due_ = armed != 0 ? due : kArmedUnknown;
    armed_ms_ = armed != 0 ? ms : 0;
}

void Win32View::on_pump() {
    // Busy: the ticks wait for the end of the work, which wakes the view and arms again.
    if (busy()) {
        static_cast<void>(KillTimer(own_, kPumpTimer));  // ours: none armed is fine
        armed_due_ = Duration::max();
        armed_ms_ = 0;
        return;
    }
    // The system's timer goes on at its interval: it is armed again, not killed first.
    armed_due_ = kArmedUnknown;
    fire_due_timers();
    arm();
}

void Win32View::serve_paint() {
    last_served_ = clock().now();
    MSG msg;
    // Messages sent from other threads are answered inside PeekMessage itself.
    for (int n = 0; n < kMostTaken &&
                    PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT | PM_QS_SENDMESSAGE);
         ++n)
        static_cast<void>(DispatchMessageW(&msg));
}

void Win32View::take_input() {
    serve_paint();
    // Input that would start a loop of the system's own (a window moved, a menu opened from
    // the bar or with Alt, a scroll bar dragged) would hold the callback up: it is put back
    // in the queue for the idle loop. The close box is the exception: its commit is held
    // back like any other, for the callback to see.
    std::vector<MSG> later;
    MSG msg;
    for (int n = 0; n < kMostTaken && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
        if (msg.message == WM_QUIT) {
            later.push_back(msg);
            continue;
        }
        const HWND root = msg.hwnd != nullptr ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
        PanelWindow* panel = nullptr;
        int handle = 0;
        for (const auto& [h, w] : windows_) {
            if (w->hwnd() == root) {
                panel = w.get();
                handle = h;
            }
        }
        if (is_frame_press(msg.message) || is_scroll_bar_press(msg)) {
            if (panel != nullptr && msg.message == WM_NCLBUTTONDOWN && msg.wParam == HTCLOSE) {
                static_cast<void>(input_close_box(handle));  // a loaded panel: no error
                continue;
            }
            later.push_back(msg);
            continue;
        }
        if (is_system_key(msg.message)) {
            if (panel == nullptr || !panel->pre_translate(msg))
                later.push_back(msg);
            continue;
        }
        dispatch(msg);
    }
    for (const MSG& m : later) {
        if (m.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(m.wParam));
        } else {
            // Fails only when the queue is full (ten thousand messages): the input is lost,
            // as the system would lose it.
            static_cast<void>(PostMessageW(m.hwnd, m.message, m.wParam, m.lParam));
        }
    }
}

void Win32View::delay(Duration d) {
    const Duration now = clock().now();
    const Duration deadline = now + d;
    if (clock().is_virtual()) {
        // Tests on virtual time: what waits to be drawn is, and the time passes at once.
        serve_paint();
        clock().sleep_for(deadline - clock().now());
        return;
    }
    // Any window waiting to be drawn is painted first (what the callback wrote was, as it
    // wrote it), unless the windows were served a moment ago: a callback that waits a few
    // milliseconds between bridge calls would otherwise look at the queue before each, a
    // call to the system each time (under Wine, to its server).
    if (now - last_served_ >= kServeEvery)
        serve_paint();
    // Paint and messages sent from other threads (the desktop's settings, its liveness
    // checks) are served; input, posted messages and the timer wait in the queue. The
    // system's waits may end late by up to its timer resolution: the last stretch is slept
    // precisely instead, to the deadline.
    const Duration served = deadline - clock().now() - wait_margin_;
    if (wait_timer_ != nullptr && served >= kShortestServedWait) {
        LARGE_INTEGER due{};
        due.QuadPart = -static_cast<LONGLONG>(served.count() / 100);  // relative, 100 ns units
        if (SetWaitableTimer(wait_timer_, &due, 0, nullptr, nullptr, FALSE)) {
            for (;;) {
                const DWORD woke = MsgWaitForMultipleObjectsEx(1, &wait_timer_, INFINITE,
                                                               QS_PAINT | QS_SENDMESSAGE, 0);
                if (woke != WAIT_OBJECT_0 + 1)
                    break;  // the timer expired (or the wait failed): the rest is slept
                serve_paint();
            }
        }
    }
    clock().sleep_for(deadline - clock().now());
}

}  // namespace veld::rte::win32
