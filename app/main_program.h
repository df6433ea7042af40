#pragma once

#include <functional>

#include "app/program_files.h"

/// Work that may only start once this copy is known to be the only one running, such as
/// opening a file for writing that a running copy may be using. @return 0 to go on, or the
/// exit status to leave with.
using OnceAlone = std::function<int()>;

/// The program: refuses to run beside a second copy (and brings that copy's main window to the
/// front), loads and shows the panels, restores the settings, connects the board if it is
/// there and runs the event loop until the exit sequence. @param onceAlone runs right after
/// the single-instance check has passed. @param guardName the single-instance guard's name.
/// @return 0 after a normal run, 1 when another copy runs, -1 when the run-time or a panel
/// cannot be loaded (the reason goes to the standard error), or what @p onceAlone returned.
int veld_main(int argc, char* argv[], const OnceAlone& onceAlone = {},
              const char* guardName = kInstanceMutexName);
