/*
 * Holds the receive queue in a fixed ring: append writes after the held bytes and take reads from
 * head_ onward, both wrapping modulo kCapacity, so bytes leave in arrival order.
 */
#include "platform/d2xx/libftdi/rx_buffer.h"

#include <algorithm>

namespace veld::ftdi {

std::size_t RxBuffer::append(const std::uint8_t* data, std::size_t count) {
    const std::size_t n = std::min(count, space());
    for (std::size_t i = 0; i < n; ++i) {
        // Slot after the newest byte: with head_ 65530 and size_ 10, i 0 lands at index 4.
        bytes_[(head_ + size_ + i) % kCapacity] = data[i];
    }
    size_ += n;
    return n;
}

std::size_t RxBuffer::take(std::uint8_t* dest, std::size_t count) {
    const std::size_t n = std::min(count, size_);
    for (std::size_t i = 0; i < n; ++i) {
        dest[i] = bytes_[(head_ + i) % kCapacity];
    }
    head_ = (head_ + n) % kCapacity;
    size_ -= n;
    if (size_ == 0)
        head_ = 0;
    return n;
}

}  // namespace veld::ftdi
