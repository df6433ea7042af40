#pragma once
// The receive queue D2XX reports through FT_GetQueueStatus. libftdi1 keeps no count of what
// the chip holds, so the backend reads what arrives into this queue and reports its length;
// FT_Read serves from it first and a receive purge empties it.

#include <array>
#include <cstddef>
#include <cstdint>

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

}  // namespace veld::ftdi
