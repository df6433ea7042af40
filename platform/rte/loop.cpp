// The event loop's entry and exit, and the timers' master switch.
#include "platform/rte/dispatch.h"
#include "platform/rte/rte.h"
#include "platform/rte/state.h"

using veld::rte::state;

int RunUserInterface() {
    veld::rte::State& s = state();
    if (!s.initialised)
        return UIENotInitialized;
    if (s.in_run)
        return UIENoError;  // one loop at a time; a nested call returns at once
    if (!s.quit_requested) {
        s.in_run = true;
        s.view->run();
        s.in_run = false;
    }
    s.quit_requested = false;
    return s.quit_code;
}

int QuitUserInterface(int returnCode) {
    veld::rte::State& s = state();
    if (!s.initialised)
        return UIENotInitialized;
    s.quit_requested = true;
    s.quit_code = returnCode;
    s.view->wake();
    return UIENoError;
}

int SuspendTimerCallbacks() {
    state().timers_suspended = true;
    return UIENoError;
}

int ResumeTimerCallbacks() {
    veld::rte::State& s = state();
    s.timers_suspended = false;
    if (s.view != nullptr)
        s.view->wake();
    return UIENoError;
}
