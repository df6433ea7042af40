#pragma once
// The connection supervisor's state, in one place. The supervisor's passes (app) own it; the
// layers below mark the board's health in it as faults happen, the debug refresh and the
// device close read it. Nothing else about the supervision is kept anywhere.

#include <cstdint>

#include "platform/clock/clock.h"

struct SupervisorState {
    // What the passes saw and decided.
    int lastLinkState;          ///< 1 after a successful connect; 0 after a failed open or a loss
    int pleaseWaitBlink;        ///< 1 from start-up until the first successful connect
    std::uint32_t tickCounter;  ///< passes run (shutdown aside)
    veld::Duration startTime;   ///< the clock's reading when main began; the uptime counts from it
    int shuttingDown;           ///< set once by the exit sequence; ends every pass at once and
                                ///< silences closeUsb's popup
    int accessProblemTold;      ///< 1 once the refused open of this plug has been told
    const char* accessRefused;  ///< while the attached board is refused to this user: the advice
                                ///< shown (a static text); null otherwise

    // The board's health (link/board_health.h), marked by the layers, settled by the passes.
    int boardConfigured;      ///< 1 while the switch holds what the program last wrote to it
    int openedSinceConfig;    ///< 1 from an open of the bridge until its connect configuration
    int switchLosses;         ///< switch frames and pin commands lost since the switch last held
                              ///< what was written
    const char* faultReason;  ///< why the board last stopped holding it (a static text)
    int engineSuspect;        ///< 1 from a set-up that did not complete until the sync probe
                              ///< finds the bridge's command engine in step
    int switchSilent;         ///< 1 from a presence check that the switch did not answer until
                              ///< one that it does
    veld::Duration lastSwitchCheck;  ///< the start of the pass whose presence check was answered
};

extern SupervisorState g_supervisor;
