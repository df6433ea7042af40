#pragma once
// Requests from outside the program to bring one of its panels to the front: a second copy of
// the program, started while this one runs, asks this one to show its main window, so that the
// operator finds the copy that runs instead of a window that does not come.

namespace veld::rte {

/// Where the requests come from.
struct FrontRequests {
#ifdef _WIN32
    /// A registered window message, broadcast to the session's top-level windows; 0: none.
    unsigned message = 0;
#else
    /// A descriptor that is readable while a request waits; -1: none.
    int fd = -1;
    /// Takes the requests that wait on the descriptor. @return true when one asks for the front.
    bool (*take)(int fd) = nullptr;
#endif
};

/// From now on, whenever a request comes through @p requests, brings @p panel to the front:
/// restored when minimised, raised above the other windows and made the active window (a
/// message box that is up stays above it). Requests are taken whether or not a callback runs:
/// they run no callback. Does nothing on the headless view.
void BringToFrontOnRequest(const FrontRequests& requests, int panel);

}  // namespace veld::rte
