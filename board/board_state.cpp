/*
 * Defines the board's one run-long state: zero bytes, and nothing known yet of what the switch
 * holds.
 */
#include "board/board_state.h"

BoardState g_board{
    .switchRegister = 0, .lastSent = 0, .switchHeld = kSwitchUnknown, .edgeInDoubt = 0};
