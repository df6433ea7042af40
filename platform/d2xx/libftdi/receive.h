#pragma once
// The two ways data comes in from the bridge: the D2XX read, which waits for its count or
// its time-out, and the poll behind the queue status, which takes what is there now.

#include <cstdint>

#include "platform/clock/clock.h"
#include "platform/d2xx/d2xx.h"
#include "platform/d2xx/libftdi/ftdi_port.h"
#include "platform/d2xx/libftdi/rx_buffer.h"

namespace veld::ftdi {

/// Pause after a USB read that brought no data, so that a bridge answering at once with
/// empty packets does not turn the wait into a busy loop.
inline constexpr Duration kEmptyReadPause = std::chrono::microseconds(500);

struct ReadResult {
    FT_STATUS status;
    std::uint32_t count;  ///< bytes placed in the caller's buffer, also on failure
};

/// Fills @p dest with @p count bytes: first from @p rx, then from the port until the count
/// is met or @p timeout has passed on veld::clock(). A time-out is FT_OK with a short count;
/// a zero time-out makes one pass. A failed read ends the loop with its status and the
/// bytes already placed.
[[nodiscard]] ReadResult read_with_timeout(FtdiPort& port, RxBuffer& rx, std::uint8_t* dest,
                                           std::uint32_t count, Duration timeout);

/// Moves what the bridge has now into @p rx, in one USB read: at once when the chip holds
/// data, after about one latency period (the time it holds a part-filled packet before it
/// answers with the status bytes alone) when it holds none. Stops early when @p rx is full;
/// the rest stays in libftdi1's buffer for the next read.
[[nodiscard]] FT_STATUS poll_into(FtdiPort& port, RxBuffer& rx);

}  // namespace veld::ftdi
