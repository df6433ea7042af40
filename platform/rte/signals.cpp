#include "platform/rte/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "platform/rte/dispatch.h"

namespace veld::rte {
namespace {

int g_pipe[2] = {-1, -1};
void (*g_on_signal)() = nullptr;
// Set by the handler before it writes the pipe: the loopback test asks after every round, and
// a flag costs nothing where a read of the pipe is a system call.
std::atomic<bool> g_pending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set inside a signal handler");

void drain_pipe() {
    char buf[64];
    while (read(g_pipe[0], buf, sizeof buf) > 0) {
    }
}

extern "C" void on_quit_signal(int) {
    const int saved = errno;
    g_pending.store(true);
    const char byte = 1;
    const ssize_t written = write(g_pipe[1], &byte, 1);
    static_cast<void>(written);  // a full pipe already holds a pending signal: nothing is lost
    errno = saved;
}

}  // namespace

void WatchQuitSignals(void (*onSignal)()) {
    g_on_signal = onSignal;
    if (g_pipe[0] < 0) {
        if (pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
            g_pipe[0] = g_pipe[1] = -1;
            return;
        }
    }
    struct sigaction sa {};
    sa.sa_handler = on_quit_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    // Cannot fail for these signals. SIGHUP: the terminal was closed or the session ended.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        static_cast<void>(sigaction(signal, &sa, nullptr));
}

int quit_signal_fd() {
    return g_pipe[0];
}

bool take_quit_signal() {
    // Caught before the program named its handler: kept until it has.
    if (g_pipe[0] < 0 || g_on_signal == nullptr || !g_pending.exchange(false))
        return false;
    drain_pipe();
    return true;
}

bool take_quit_signal_woken() {
    if (g_pipe[0] < 0)
        return false;
    // A byte whose signal was already taken (the handler had set the flag but not yet written
    // when take_quit_signal ran) is drained too, or the pipe would stay readable for ever.
    drain_pipe();
    return take_quit_signal();
}

void deliver_quit_signal() {
    invoke_plain(g_on_signal);
}

}  // namespace veld::rte
