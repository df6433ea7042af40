#pragma once
// Running one of the built executables as a child process, the way a user's shell would: its
// own working folder and environment, its output captured, its exit status seen.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace veld::test {

struct ChildRun {
    std::vector<std::string> argv;  ///< argv[0] is the executable's path
    std::string workDir;
    /// Changes to the test's environment: a value sets the variable, nullopt removes it.
    std::map<std::string, std::optional<std::string>> env;
    /// Seconds before the child is killed: a guard against a hang, never a timing check.
    int killAfterSeconds = 120;
    /// When not empty: the child is killed (SIGKILL, as in a crash) once its standard output
    /// holds this text.
    std::string killOnceOutputHas;
    /// When not empty: the child gets `signal` the moment it opens this file (watched with
    /// inotify), so that a signal meets the program at a known step of its start.
    std::string signalWhenOpened;
    int signal = 0;
};

struct ChildResult {
    bool exited = false;     ///< ended by exit() (not a signal, not killed for hanging)
    int status = -1;         ///< the exit status when exited, else the signal number
    bool hung = false;       ///< killed by the guard
    bool killed = false;     ///< killed once its output held killOnceOutputHas
    bool signalled = false;  ///< sent `signal` once it opened signalWhenOpened
    std::string out;
    std::string err;
};

/// Starts @p run, waits for its end and @return what it did.
ChildResult run_child(const ChildRun& run);

/// @return @p text split at line ends (a last line without one counts too).
std::vector<std::string> lines_of(const std::string& text);

}  // namespace veld::test
