#pragma once
// The connection supervisor: one pass every 0.5 s (the main panel's timer) and once from main
// before the event loop. It blinks "Init USB ..." until the board is first connected, probes
// the link, connects and configures the board when it appears, marks its loss, refreshes the
// debug panel while the link is alive and keeps the uptime and heartbeat moving.

#include <cstdint>

#include "platform/clock/clock.h"

struct SupervisorState {
    int pleaseWaitBlink;        ///< 1 from start-up until the first successful connect
    std::uint32_t tickCounter;  ///< passes run (shutdown aside)
    veld::Duration startTime;   ///< the clock's reading when main began; the uptime counts from it
    int accessProblemTold;      ///< 1 once the refused open of this plug has been told
};

extern SupervisorState g_supervisor;

/// Timer callback of the main panel's TIMER, and called once by main. Always a full pass,
/// whatever the event. @return 0.
int CB_Timer(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
