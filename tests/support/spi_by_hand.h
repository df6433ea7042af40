#pragma once
// The switch clocked by hand in a bit-bang mode, as a bit-bang client of the board would do
// it: CS (ADBUS3) low, each bit on SDO (ADBUS1) with a rising SCK (ADBUS0), MSB first, then
// CS high.

#include <cstdint>
#include <vector>

#include "platform/mpsse/mpsse_vocabulary.h"

namespace veld::test {

/// The lines the bytes of spi_by_hand() drive: the bit-bang mode's output mask.
inline constexpr std::uint8_t kSpiByHandMask = pins::SCK | pins::SDO | (1u << pins::CS_SWITCH);

/// @return the bytes that clock @p value into the switch, one line state each.
inline std::vector<std::uint8_t> spi_by_hand(std::uint8_t value) {
    std::vector<std::uint8_t> out{0x00};
    for (int bit = 7; bit >= 0; --bit) {
        const auto sdo = static_cast<std::uint8_t>(((value >> bit) & 1u) != 0 ? pins::SDO : 0);
        out.push_back(sdo);
        out.push_back(static_cast<std::uint8_t>(sdo | pins::SCK));
    }
    out.push_back(static_cast<std::uint8_t>(1u << pins::CS_SWITCH));
    return out;
}

}  // namespace veld::test
