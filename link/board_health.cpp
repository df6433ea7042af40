#include "link/board_health.h"

#include "link/link_state.h"
#include "ui/core/link_indicator.h"

void begin_board_configuration() {
    g_link.boardConfigured = 1;
}

void mark_board_unconfigured(const char* why) {
    if (g_link.boardConfigured == 0)
        return;
    g_link.boardConfigured = 0;
    show_link_not_good(why);
}

bool board_configured() {
    return g_link.boardConfigured != 0;
}
