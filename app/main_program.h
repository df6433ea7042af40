#pragma once

/// The program: refuses to run beside a second copy, loads and shows the panels, restores the
/// settings, connects the board if it is there and runs the event loop until the exit
/// sequence. @return 0 after a normal run, 1 when another copy runs, -1 when the run-time or a
/// panel cannot be loaded.
int veld_main(int argc, char* argv[]);
