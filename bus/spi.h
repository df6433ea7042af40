#pragma once
// SPI transactions on the bridge's MPSSE engine. Each transaction is one frame: the chip
// select asserted, the bytes clocked, every line back to idle (SCK, SDO and SDI then back to
// what the debug panel last drove, where it drove one high). None retries or recovers:
// write failures are reported on the debug channel, read failures on the standard output. A
// frame that did not go out whole, or went out while the engine may be out of step, marks the
// board: the switch may no longer hold what was written to it (g_bus.lastFrameWhole says).

#include <cstdint>

#include "bus/bus_state.h"

/// Writes @p count bytes to the device on chip select @p cs in one frame.
/// @param count only its low 16 bits count; 1 to 8 (a frame holds 26 bytes). Any other count,
/// or no data, sends nothing and is reported on the debug channel.
/// @param data the bytes, in the order they are clocked out.
/// @param cs chip-select number: 3-7 are ADBUS3-7, 8-11 ACBUS0-3, others assert no line.
void wrt_SPI(unsigned count, const std::uint8_t* data, unsigned cs);

/// Writes @p count bytes to the device on chip select @p cs in one frame and reads back, as
/// they go out, the bytes the device shifts out (a shift register gives what it held).
/// Failures are reported on the debug channel, as a write's are.
/// @param count only its low 16 bits count; 1 to 8.
/// @return the start of the read buffer holding the count bytes read back; nullptr when the
/// frame did not go out whole or its answer did not arrive in full.
[[nodiscard]] const std::uint8_t* xfer_SPI(unsigned count, const std::uint8_t* data, unsigned cs);

/// Empties the bridge's receive queue, so that the answer of the next exchange is its own and
/// not a stray or late byte from before.
/// @return true when the purge succeeded.
[[nodiscard]] bool drop_stale_answers();

/// @return true when nothing waits in the bridge's receive queue: an exchange's answer came
/// alone, without a stray byte or a bad-command reply beside it.
[[nodiscard]] bool receive_queue_empty();

/// Reads @p count bytes from the device on chip select @p cs.
/// @param count only its low 8 bits count; 1 to 255.
/// @return the start of the read buffer, whose first count bytes hold the bytes read (after a
/// short read, older bytes follow those that arrived); valid until the next read. nullptr when
/// no bridge is open or the count is 0, and then nothing is sent. g_bus.lastReadReceived
/// tells how many bytes the read got.
[[nodiscard]] const std::uint8_t* rd_SPI(unsigned count, unsigned cs);
