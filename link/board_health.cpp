#include "link/board_health.h"

#include "link/supervisor_state.h"

namespace {

BoardHealthObserver g_observer = nullptr;

/// Records @p why the board is in doubt and tells the observer.
void tell_fault(const char* why) {
    g_supervisor.faultReason = why;
    if (g_observer != nullptr)
        g_observer(why);
}

}  // namespace

void observe_board_health(BoardHealthObserver observer) {
    g_observer = observer;
}

void begin_board_configuration() {
    g_supervisor.boardConfigured = 1;
    // The check after the configuration tells whether the switch answers.
    g_supervisor.switchSilent = 0;
    g_supervisor.openedSinceConfig = 0;
    g_supervisor.switchLosses = 0;
}

void mark_bridge_opened() {
    g_supervisor.openedSinceConfig = 1;
    mark_board_unconfigured("The bridge was opened again; the board waits for its configuration.");
}

void mark_board_unconfigured(const char* why) {
    ++g_supervisor.switchLosses;
    if (g_supervisor.boardConfigured == 0)
        return;
    g_supervisor.boardConfigured = 0;
    tell_fault(why);
}

void begin_switch_write_back() {
    g_supervisor.boardConfigured = 1;
}

void switch_written_back() {
    g_supervisor.switchLosses = 0;
}

bool board_configured() {
    return g_supervisor.boardConfigured != 0;
}

bool bridge_opened_since_configuration() {
    return g_supervisor.openedSinceConfig != 0;
}

int switch_losses() {
    return g_supervisor.switchLosses;
}

const char* board_fault_reason() {
    return g_supervisor.faultReason;
}

void mark_switch_silent(const char* why) {
    const bool told = g_supervisor.switchSilent != 0 && g_supervisor.boardConfigured == 0;
    g_supervisor.switchSilent = 1;
    g_supervisor.boardConfigured = 0;
    if (told)
        return;
    // A board already in doubt for another reason is now in doubt for this one: the operator
    // has something else to look at.
    tell_fault(why);
}

void mark_switch_answered() {
    g_supervisor.switchSilent = 0;
}

bool switch_silent() {
    return g_supervisor.switchSilent != 0;
}
