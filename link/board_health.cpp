#include "link/board_health.h"

#include "link/link_state.h"

namespace {

BoardHealthObserver g_observer = nullptr;
const char* g_faultReason = nullptr;

}  // namespace

void observe_board_health(BoardHealthObserver observer) {
    g_observer = observer;
}

void begin_board_configuration() {
    g_link.boardConfigured = 1;
    g_link.openedSinceConfig = 0;
    g_link.switchLosses = 0;
}

void mark_bridge_opened() {
    g_link.openedSinceConfig = 1;
    mark_board_unconfigured("The bridge was opened again; the board waits for its configuration.");
}

void mark_board_unconfigured(const char* why) {
    ++g_link.switchLosses;
    if (g_link.boardConfigured == 0)
        return;
    g_link.boardConfigured = 0;
    g_faultReason = why;
    if (g_observer != nullptr)
        g_observer(why);
}

void begin_switch_write_back() {
    g_link.boardConfigured = 1;
}

void switch_written_back() {
    g_link.switchLosses = 0;
}

bool board_configured() {
    return g_link.boardConfigured != 0;
}

bool bridge_opened_since_configuration() {
    return g_link.openedSinceConfig != 0;
}

int switch_losses() {
    return g_link.switchLosses;
}

const char* board_fault_reason() {
    return g_faultReason;
}
