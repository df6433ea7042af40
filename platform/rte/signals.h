#pragma once
// Quit signals. On Windows the console's control events stand for them (Ctrl+C, Ctrl+Break,
// the console closed, log-off and shut-down), and the view adds the session's end
// (WM_QUERYENDSESSION, WM_ENDSESSION). On Linux: SIGINT (a Ctrl-C in the terminal), SIGTERM (a
// logout, a service stop) and SIGHUP (the terminal closed, the session ended) must leave the
// program the way its own exit does, so that the settings are saved and the bridge closed. The
// signal handler only writes a byte to a pipe; the view reads it and runs the program's handler on
// the UI thread, as a callback, as soon as no callback, popup or Delay is under way. A message box
// that is up when the signal comes is dismissed: nobody may be left to answer it. When that box was
// shown outside any callback (at start-up), the handler runs the moment it closes, before
// the code that showed it goes on.

namespace veld::rte {

/// Installs the handlers of SIGINT, SIGTERM and SIGHUP. @p onSignal runs once per signal
/// received. Called first with null, as the first thing a process does, it only catches the
/// signals: one that comes before the program is ready waits, and @p onSignal of the later
/// call handles it, instead of the signal's default ending the process half started.
void WatchQuitSignals(void (*onSignal)());

#ifdef _WIN32
/// @return the event (a Win32 HANDLE, manual reset) that is set when a quit request arrives
/// from the console (Ctrl+C, Ctrl+Break, the console closed, log-off, shut-down), for the
/// view to wait on; null when nothing is watched.
void* quit_signal_event();
/// Tests: runs the console's control handler as the system does for event @p type
/// (CTRL_C_EVENT, CTRL_BREAK_EVENT). @return what the handler returned.
int console_event_for_tests(unsigned long type);
#else
/// @return the pipe's read end for the view to watch, or -1 when nothing is watched.
int quit_signal_fd();
#endif
/// @return true when a signal has arrived since the last call (the pipe is then drained).
bool take_quit_signal();
/// The same, for the watcher woken by the pipe: it drains the pipe in any case.
bool take_quit_signal_woken();
/// Runs the program's handler as a callback (after take_quit_signal said so).
void deliver_quit_signal();

}  // namespace veld::rte
