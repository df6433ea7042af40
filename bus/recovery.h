#pragma once
// Keeping the link usable: the reset and purge after every connect, the recovery after an
// I/O error and the report of a pin write that ran out of attempts. Each recovery ends in the
// MPSSE set-up, which is why it lives in the bus layer.

#include <cstdint>

#include "platform/d2xx/d2xx.h"

/// Both of the bridge's queues, for FT_Purge.
inline constexpr std::uint32_t kPurgeBoth = FT_PURGE_RX | FT_PURGE_TX;

/// Resets the bridge and empties both of its queues, in up to 10 attempts; each failed
/// attempt prints its statuses on the standard output, and the tenth ends in ioErr.
/// @param handle the bridge to work on.
void maxPurge(FT_HANDLE handle);

/// Reports "I/O Error -- " and @p message on the debug channel, opens the bridge again when
/// it is not open or no longer answers, and repeats the MPSSE set-up in every case.
/// @param message what failed; it may or may not end in a line break.
void ioErr(const char* message);

/// Shows the modal "Bug Detected" message box with @p message, then repeats the set-up unless
/// a quit was asked for meanwhile (the exit sequence then follows at once).
void bugChk(const char* message);
