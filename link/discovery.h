#pragma once
// Finding the board's bridge among the attached bridges, opening it, the liveness probe and
// the close on the way out. The board is recognised by its bridge's USB description alone.

/// How an open of the board's bridge ended.
enum class OpenOutcome {
    Opened,    ///< found, opened and its baud rate set
    NotFound,  ///< no bridge described as the board is listed (or the list cannot be read)
    Refused,   ///< listed, but the system refused this user the open
    Failed,    ///< listed, but the open or the baud rate failed otherwise
};

/// Finds the first bridge described as the board, opens it and sets its baud rate. A handle
/// still held from an earlier open is closed first, so a replugged board never leaves its old
/// handle open. The board counts as not configured from here on (board_health.h). Reports
/// nothing.
[[nodiscard]] OpenOutcome open_board();

/// open_board for callers that need only success. @return 1 when the board's bridge was found,
/// opened and its baud rate set; 0 otherwise.
[[nodiscard]] int init_usb();

/// What one liveness probe found.
struct LinkProbe {
    bool heldAnswered;  ///< the open bridge answered its status query
    bool heldListed;    ///< it did not, but the list still shows it open by us at its place: a
                        ///< status query that failed on a bridge still held is no unplug
    bool boardListed;   ///< a bridge described as the board is listed (asked only when the
                        ///< open bridge did not answer)

    /// The board is there: its open bridge answers or it is listed.
    [[nodiscard]] bool alive() const { return heldAnswered || boardListed; }
    /// The bridge we hold is gone, answered by none and listed as ours nowhere, even if a
    /// board is listed again (pulled and plugged in between two passes).
    [[nodiscard]] bool held_bridge_gone() const { return !heldAnswered && !heldListed; }
};

/// Probes the link: a status query on the open bridge, and only when that fails the bridge
/// list. Never changes the device handle or the serial text.
[[nodiscard]] LinkProbe probe_link();

/// @return 1 when the open bridge still answers, or when a bridge described as the board is
/// attached; 0 otherwise (probe_link's alive()).
[[nodiscard]] int usb_aliveQ();

/// Leaves MPSSE mode and closes the bridge; does nothing while the handle is -1.
/// Outside shutdown a failure shows the "Error" message box. The handle keeps its value.
void closeUsb();
