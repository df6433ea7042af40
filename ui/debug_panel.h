#pragma once
// The service window (F9): live pin levels and bus bits, the handle, uptime and heartbeat, the
// report log, direct control of pins and generator bits, the reset pulse, the SPI mode and the
// switch diagnostics.

/// Where the panel's client area is put each time it opens (top, left, pixels).
inline constexpr int kDebugPanelOpenTop = 440;
inline constexpr int kDebugPanelOpenLeft = 600;

/// What the debug panel keeps between two of its callbacks.
struct DebugPanelState {
    int changedPanel;    ///< panel of the value change CB_Debug acted on last, 0 when none waits
    int changedControl;  ///< control of that value change; its commit is the same operator action
};

extern DebugPanelState g_debugPanel;

/// Readies the panel once it is loaded (closed): its refresh timer waits for the opening.
void debug_panel_loaded();
/// Callback of the main panel's Debug button (F9). Commit only. @return 0.
int open_debug_panel(int panel, int control, int event, void* callbackData, int eventData1,
                     int eventData2);
/// Callback of the debug panel's Close button (and its close box). Commit only. @return 0.
int quitDebug(int panel, int control, int event, void* callbackData, int eventData1,
              int eventData2);
/// Callback of the debug panel's controls. Acts once per operator action: on a value change,
/// or on a commit that does not complete the value change just acted on. @return 0.
int CB_Debug(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
/// The debug refresh: the panel's 0.2 s timer, and every supervisor pass while the link is
/// alive. Does nothing while the panel is closed. @return 0.
int CBTimer_DEBUG(int panel, int control, int event, void* callbackData, int eventData1,
                  int eventData2);
