#include "link/board_health.h"

#include "link/link_state.h"
#include "ui/core/link_indicator.h"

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
    show_link_not_good(why);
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
