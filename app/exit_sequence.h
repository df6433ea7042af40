#pragma once
// The one way out: the Close button, File > Exit, the main window's close box and the
// termination signals all run this sequence, so leaving always saves the settings and closes
// the bridge.

/// Suspends the timers, and the first time only: sets the shutting-down flag, saves the
/// settings, closes the bridge and tells the event loop to quit.
void RunExitSequence();

/// Callback of the main panel's CLOSE button (also committed by the window's close box).
/// Acts on the commit event only. @return 0.
int file_exit1(int panel, int control, int event, void* callbackData, int eventData1,
               int eventData2);

/// Menu callback of File > Exit: runs the exit sequence.
void file_exit(int menuBar, int menuItem, void* callbackData, int panel);
