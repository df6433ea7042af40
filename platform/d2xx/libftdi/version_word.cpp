/*
 * Packs a version triple into a D2XX word of decimal-digit nibbles.
 */
#include "platform/d2xx/libftdi/version_word.h"

#include <algorithm>

namespace veld::ftdi {

namespace {
std::uint32_t two_digits(int part) {
    const auto p = static_cast<std::uint32_t>(std::clamp(part, 0, 99));
    // Part 27 gives 0x27: tens nibble 2, units nibble 7.
    return (p / 10) << 4 | (p % 10);
}
}  // namespace

std::uint32_t version_word(const VersionTriple& v) {
    return two_digits(v.major) << 16 | two_digits(v.minor) << 8 | two_digits(v.micro);
}

}  // namespace veld::ftdi
