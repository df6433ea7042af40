#pragma once
// Whether the board holds what the program last wrote to it. Only what may have changed the
// analog switch counts: a switch frame or pin command that did not wholly reach the chip, and
// a new open of the bridge (the board may have lost its power on the way). Reads, status
// queries, purges and set-ups with no switch frame in flight leave the board alone. Until the
// board holds what was written again the main panel does not show a good link; the connection
// supervisor puts it back on its next pass: after a new open with the connect configuration,
// else by writing the switch back. This layer only records the board's health and the reason;
// whoever shows it observes it (observe_board_health).

/// Told, at once, when a board that held what was written stops holding it.
/// @param why a short sentence for the operator.
using BoardHealthObserver = void (*)(const char* why);

/// Sets the one observer of the board's health; nullptr for none.
void observe_board_health(BoardHealthObserver observer);

/// The connect configuration is about to go out on the bridge opened last: from now on the
/// board counts as holding what is written unless something on the way is marked, and its
/// switch as answering until a presence check finds otherwise. Called by the supervisor only.
void begin_board_configuration();

/// The bridge was opened anew: what the board held may have gone with its power, and only the
/// connect configuration brings it back. Marks the board as not configured.
void mark_bridge_opened();

/// A switch frame or pin command did not wholly reach the chip: the switch may no longer hold
/// what the program last wrote. The first mark after a good board records @p why and tells the
/// observer at once.
/// @param why a short sentence for the operator.
void mark_board_unconfigured(const char* why);

/// The switch is about to be written back: from now on it counts as holding what is written
/// unless something on the way is marked. Called by the supervisor only.
void begin_switch_write_back();

/// The write-back went out whole: the losses since the switch last held what was written are
/// settled.
void switch_written_back();

/// @return true while the switch holds what the program last wrote to it.
[[nodiscard]] bool board_configured();

/// @return true from a new open of the bridge until the connect configuration begins.
[[nodiscard]] bool bridge_opened_since_configuration();

/// @return the switch frames and pin commands that did not wholly reach the chip since the
/// switch last held what was written (several may have latched something in between).
[[nodiscard]] int switch_losses();

/// @return the reason of the last mark (nullptr before any): why the board, while it does not
/// hold what was written, does not.
[[nodiscard]] const char* board_fault_reason();

/// The presence check got no answer from the switch: the bridge answers, the board behind it
/// does not. The board is not configured until the switch answers again, and then only the
/// connect configuration counts. The first mark since the board was configured records @p why
/// and tells the observer, even where the board was already marked for another reason.
/// @param why a short sentence for the operator.
void mark_switch_silent(const char* why);

/// A presence check got the switch's answer.
void mark_switch_answered();

/// @return true from a presence check the switch did not answer until one it does.
[[nodiscard]] bool switch_silent();
