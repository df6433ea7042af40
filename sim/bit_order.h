#pragma once
// Bytes with their bit order turned: the engine clocks a byte MSB or LSB first, and the
// switch's shift register takes bits in the order they come.

#include <cstdint>

namespace veld::sim {

/// @p b with its bit order reversed (bit 0 to bit 7 and so on).
[[nodiscard]] constexpr std::uint8_t reverse_bits(std::uint8_t b) {
    unsigned v = b;
    v = ((v & 0xF0u) >> 4) | ((v & 0x0Fu) << 4);
    v = ((v & 0xCCu) >> 2) | ((v & 0x33u) << 2);
    v = ((v & 0xAAu) >> 1) | ((v & 0x55u) << 1);
    return static_cast<std::uint8_t>(v);
}

}  // namespace veld::sim
