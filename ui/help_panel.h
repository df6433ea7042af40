#pragma once
// The help panel: fixed texts, opened by F1 or the menu bar's Help command, hidden by Close.

struct HelpPanelState {
    int open;  ///< 1 while the help panel is shown
};

extern HelpPanelState g_help;

/// Callback of the main panel's Help button (F1). Commit only. @return 0.
int HELP_F1(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
/// Menu callback of the Help command on the menu bar.
void open_help_panel(int menuBar, int menuItem, void* callbackData, int panel);
/// Callback of the help panel's Close button (and its close box). Commit only, and only for
/// the help panel. @return 0.
int quitpanel(int panel, int control, int event, void* callbackData, int eventData1,
              int eventData2);
