#pragma once
// The data path of the libftdi1 backend. libftdi1 keeps no count of what the chip holds, so
// the backend reads what arrives into a receive queue of its own (RxBuffer) and reports its
// length through FT_GetQueueStatus; FT_Read serves from it first and a receive purge empties
// it. Data comes in two ways: the D2XX read, which waits for its count or its time-out, and
// the poll behind the queue status, which takes what is there now. FT_Read, FT_Write, the
// queue status, purge and reset are in data.cpp.

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/clock/clock.h"
#include "platform/d2xx/d2xx.h"
#include "platform/d2xx/libftdi/ftdi_port.h"

namespace veld::ftdi {

class RxBuffer {
  public:
    /// Far above any MPSSE answer the program waits for; what does not fit stays in the
    /// chip and in libftdi1's own buffer until it is read.
    static constexpr std::size_t kCapacity = 65536;

    std::size_t size() const { return size_; }
    std::size_t space() const { return kCapacity - size_; }
    /// Appends up to space() bytes of @p data. @return bytes taken.
    std::size_t append(const std::uint8_t* data, std::size_t count);
    /// Moves up to @p count of the oldest bytes to @p dest. @return bytes moved.
    std::size_t take(std::uint8_t* dest, std::size_t count);
    void clear() { head_ = size_ = 0; }

  private:
    std::array<std::uint8_t, kCapacity> bytes_{};
    std::size_t head_ = 0;  ///< index of the oldest byte
    std::size_t size_ = 0;  ///< bytes held
};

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
