// Long work: what a busy callback may learn about the operator's input held back meanwhile.
#include "platform/rte/dispatch.h"
#include "platform/rte/rte.h"
#include "platform/rte/signals.h"
#include "platform/rte/state.h"

using veld::rte::InputKind;
using veld::rte::state;

int ProcessPendingInput() {
    veld::rte::State& s = state();
    if (!s.initialised)
        return UIENotInitialized;
    s.view->take_input();
    // The signal's handler runs as a callback of its own, after the busy one.
    if (veld::rte::take_quit_signal())
        veld::rte::when_idle(veld::rte::deliver_quit_signal, {InputKind::QuitSignal, 0, 0});
    return UIENoError;
}

int HeldCommit(int panel, int control, int withdraw) {
    return veld::rte::held_input({InputKind::Commit, panel, control}, withdraw != 0) > 0 ? 1 : 0;
}

int HeldMenuPick(int panel, int item) {
    return veld::rte::held_input({InputKind::MenuPick, panel, item}, false) > 0 ? 1 : 0;
}

int QuitSignalHeld() {
    return veld::rte::held_input({InputKind::QuitSignal, 0, 0}, false) > 0 ? 1 : 0;
}
