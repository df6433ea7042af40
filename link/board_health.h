#pragma once
// Whether the board holds what the program last meant for it. The board is configured only
// after a configuration went out in full on the bridge that is open now; anything meant for
// the board that did not fully reach it (a failed or short write, a failed step of the MPSSE
// set-up, an I/O error recovery) and every new open of the bridge leave it not configured,
// and the connection supervisor configures it again on its next pass. Until then the main
// panel does not show a good link.

/// The configuration is about to go out in full: from now on the board counts as configured
/// unless something on the way is marked. Called by the supervisor only.
void begin_board_configuration();

/// Something meant for the board did not fully reach it, or its bridge was opened anew: the
/// board is not configured. The first mark after a configured board shows the link as not
/// good at once, with @p why on the LED's tooltip.
/// @param why a short sentence for the operator.
void mark_board_unconfigured(const char* why);

/// @return true while the last configuration reached the board in full and nothing since
/// has been marked.
[[nodiscard]] bool board_configured();
