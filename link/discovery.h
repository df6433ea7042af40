#pragma once
// Finding the board's bridge among the attached bridges, opening it, the liveness probe and
// the close on the way out. The board is recognised by its bridge's USB description alone.

/// Finds the first bridge described as the board, opens it and sets its baud rate. A handle
/// still held from an earlier open is closed first, so a replugged board never leaves its old
/// handle open. The board counts as not configured from here on (board_health.h). Reports
/// nothing.
/// @return 1 when the board's bridge was found, opened and its baud rate set; 0 otherwise.
[[nodiscard]] int init_usb();

/// @return 1 when the open bridge still answers, or when a bridge described as the board is
/// attached; 0 otherwise. Never changes the device handle or the serial text. Leaves in the
/// link state whether the open bridge answered (answeredByHandle) and, when it did not,
/// whether the list still shows it open by us at its place (heldBridgeListed): a status
/// query that failed on a bridge still held is no unplug.
[[nodiscard]] int usb_aliveQ();

/// Leaves MPSSE mode and closes the bridge; does nothing while the handle is -1.
/// Outside shutdown a failure shows the "Error" message box. The handle keeps its value.
void closeUsb();
