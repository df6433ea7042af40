#pragma once
// SPI transactions on the bridge's MPSSE engine. Each transaction is one frame: the chip
// select asserted, the bytes clocked, every line back to idle. Neither retries nor recovers:
// write failures are reported on the debug channel, read failures on the standard output.

#include <cstdint>

#include "bus/bus_state.h"

/// Writes @p count bytes to the device on chip select @p cs in one frame.
/// @param count only its low 16 bits count; 1 to 8 (a frame holds 26 bytes). Any other count,
/// or no data, sends nothing and is reported on the debug channel.
/// @param data the bytes, in the order they are clocked out.
/// @param cs chip-select number: 3-7 are ADBUS3-7, 8-11 ACBUS0-3, others assert no line.
void wrt_SPI(unsigned count, const std::uint8_t* data, unsigned cs);

/// Reads @p count bytes from the device on chip select @p cs.
/// @param count only its low 8 bits count; 1 to 255.
/// @return the start of the read buffer, whose first count bytes hold the bytes read (after a
/// short read, older bytes follow those that arrived); valid until the next read. nullptr when
/// no bridge is open or the count is 0, and then nothing is sent. g_bus.lastReadReceived
/// tells how many bytes the read got.
[[nodiscard]] const std::uint8_t* rd_SPI(unsigned count, unsigned cs);
