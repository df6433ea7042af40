#pragma once

#include "app/main_program.h"

/// What the process does around the program: makes every line it prints reach the output
/// as it is written, makes the callbacks known by name, lets SIGINT, SIGTERM and SIGHUP run
/// the exit sequence, runs the program and closes the run-time after it. The view (Qt
/// windows or headless) is chosen by the caller beforehand. @param onceAlone, @param guardName
/// see veld_main. @return the program's exit status.
int veld_process_start(int argc, char* argv[], const OnceAlone& onceAlone = {},
                       const char* guardName = kInstanceMutexName);
