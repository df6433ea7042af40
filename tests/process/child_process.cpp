/*
 * Runs a child program with its standard output and error captured through pipes and returns what
 * it printed and how it ended. One poll loop drains both pipes until each reaches end of file, and
 * the same loop enforces a deadline (SIGKILL), an optional kill once given output appears, and an
 * optional one-time signal when an inotify watch sees a file opened. The watch must be set before
 * the fork, and the parent must close the pipes' write ends for end of file to arrive. lines_of
 * splits captured text for line-based checks.
 */
#include "tests/process/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>

namespace veld::test {

ChildResult run_child(const ChildRun& run) {
    ChildResult result;
    int out[2];
    int err[2];
    // The pipes are close-on-exec so the read ends do not leak into the program, while dup2 in the
    // child leaves descriptors 1 and 2 open across execv.
    if (pipe2(out, O_CLOEXEC) != 0)
        return result;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return result;
    }
    // Watched before the child exists, so that no open of the file is missed.
    int watch = -1;
    if (!run.signalWhenOpened.empty()) {
        watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // If the watch cannot be set, the run goes on unwatched and signalled stays false.
        if (watch >= 0 && inotify_add_watch(watch, run.signalWhenOpened.c_str(), IN_OPEN) < 0) {
            close(watch);
            watch = -1;
        }
    }
    // These pointers point into run.argv's strings and stay valid while run lives, and execv needs
    // the closing nullptr.
    std::vector<char*> argv;
    for (const std::string& a : run.argv)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        // Standard input reads /dev/null, so the program sees end of input rather than waiting on
        // a terminal.
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        if (!run.workDir.empty() && chdir(run.workDir.c_str()) != 0)
            _exit(126);
        for (const auto& [name, value] : run.env) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        // The test runner may ignore SIGHUP, SIGINT or SIGPIPE; the program meets them as a
        // shell would start it in the foreground.
        for (const int s : {SIGHUP, SIGINT, SIGTERM, SIGPIPE})
            signal(s, SIG_DFL);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The write ends are closed before reading; otherwise the parent's own copies would keep end
    // of file from ever arriving.
    close(out[1]);
    close(err[1]);
    if (child < 0) {
        close(out[0]);
        close(err[0]);
        if (watch >= 0)
            close(watch);
        return result;
    }

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(run.killAfterSeconds);
    // poll skips an entry whose fd is -1, so a missing watch costs nothing.
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {watch, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    // Only the two pipes count, and the loop ends when both reach end of file.
    int open_fds = 2;
    while (open_fds > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(child, SIGKILL);
            result.hung = true;
            break;
        }
        // An interrupted poll retries with the time left recomputed, while any other error ends
        // the loop.
        if (poll(fds, 3, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        if (fds[2].fd >= 0 && fds[2].revents != 0) {
            // The file was opened: the signal goes now, once.
            kill(child, run.signal);
            result.signalled = true;
            close(fds[2].fd);
            fds[2].fd = -1;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
                // The whole collected output is searched, so text split across two reads still
                // matches, and killed stops a second kill.
                if (i == 0 && !run.killOnceOutputHas.empty() && !result.killed &&
                    result.out.find(run.killOnceOutputHas) != std::string::npos) {
                    kill(child, SIGKILL);
                    result.killed = true;
                }
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    for (const pollfd& p : fds)
        if (p.fd >= 0)
            close(p.fd);
    int status = 0;
    if (waitpid(child, &status, 0) == child) {
        // After a kill, WIFEXITED is false and status holds the signal, 9 for SIGKILL; a hung
        // child never counts as exited.
        result.exited = !result.hung && WIFEXITED(status);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status);
    }
    return result;
}

// getline drops each newline, so "a\nb" and "a\nb\n" both give {"a", "b"}, and empty text gives no
// lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace veld::test
