#pragma once
// The connection supervisor: one pass every 0.5 s (the main panel's timer) and once from main
// before the event loop. It blinks "Init USB ..." until the board is first connected, probes
// the link, connects and configures the board when it appears, marks its loss, refreshes the
// debug panel while the link is alive and keeps the uptime and heartbeat moving.

// Its state, g_supervisor, is kept in one struct (link/supervisor_state.h).

#include "link/supervisor_state.h"

/// Timer callback of the main panel's TIMER, and called once by main. Always a full pass,
/// whatever the event. @return 0.
int CB_Timer(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
