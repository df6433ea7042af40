#pragma once

/// What the process does around the program: makes the callbacks known by name, lets
/// SIGINT and SIGTERM run the exit sequence, and runs the program. The view (Qt windows or
/// headless) is chosen by the caller beforehand. @return the program's exit status.
int veld_process_start(int argc, char* argv[]);
