// Quit requests from the console on Windows. The system runs the console's control handler
// on a thread of its own: the handler only sets a flag and an event, and the view, which
// waits on the event, runs the program's handler on the UI thread as a callback. For a closed
// console, a log-off or a shut-down the system ends the process once the handler returns, so
// the handler waits there for the exit sequence to finish: the process then ends from main
// while the handler still waits.
#include <windows.h>

#include <atomic>
#include <csignal>

#include "platform/rte/dispatch.h"
#include "platform/rte/signals.h"

namespace veld::rte {
namespace {

HANDLE g_event = nullptr;
void (*g_on_signal)() = nullptr;
std::atomic<bool> g_pending{false};

/// How long a closing console waits for the exit sequence. The system gives a handler 5 s
/// for a closed console before it ends the process anyway.
constexpr DWORD kCloseWaitMs = 10000;

BOOL WINAPI on_console_event(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            g_pending.store(true);
            static_cast<void>(SetEvent(g_event));  // cannot fail on a valid event
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            g_pending.store(true);
            static_cast<void>(SetEvent(g_event));
            // Returning would end the process at once; main ends it when the program has
            // left through its exit sequence.
            Sleep(kCloseWaitMs);
            return TRUE;
        default:
            return FALSE;
    }
}

/// The C run-time's SIGINT and SIGTERM (raise(), or Ctrl+C through the run-time's own console
/// handler) are the same request.
extern "C" void on_run_time_signal(int signal) {
    // The run-time sets the signal back to its default before it calls a handler.
    static_cast<void>(std::signal(signal, &on_run_time_signal));
    g_pending.store(true);
    static_cast<void>(SetEvent(g_event));
}

}  // namespace

int console_event_for_tests(unsigned long type) {
    return on_console_event(type);
}

void WatchQuitSignals(void (*onSignal)()) {
    g_on_signal = onSignal;
    if (g_event == nullptr) {
        g_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (g_event == nullptr)
            return;
        // Without a console (started from Explorer) no console event comes; the view
        // still hears of the session's end from its windows.
        static_cast<void>(SetConsoleCtrlHandler(&on_console_event, TRUE));
        for (const int signal : {SIGINT, SIGTERM})
            static_cast<void>(std::signal(signal, &on_run_time_signal));  // cannot fail for these
    }
}

void* quit_signal_event() {
    return g_event;
}

bool take_quit_signal() {
    // Caught before the program named its handler: kept (and the event left set) until it has.
    if (g_event == nullptr || g_on_signal == nullptr || !g_pending.exchange(false))
        return false;
    static_cast<void>(ResetEvent(g_event));
    // A request that came between the exchange and the reset sets the flag again: the event
    // is set again so that the view does not miss it.
    if (g_pending.load())
        static_cast<void>(SetEvent(g_event));
    return true;
}

bool take_quit_signal_woken() {
    if (g_event == nullptr || g_on_signal == nullptr)
        return false;
    static_cast<void>(ResetEvent(g_event));
    const bool pending = g_pending.exchange(false);
    if (g_pending.load())
        static_cast<void>(SetEvent(g_event));
    return pending;
}

void deliver_quit_signal() {
    invoke_plain(g_on_signal);
}

}  // namespace veld::rte
