#pragma once
// D2XX version words: major, minor and build in bytes 2, 1 and 0, each written as two
// decimal digits in hex nibbles, so 3.01.15 is 0x00030115 and prints right with %02x.

#include <cstdint>

#include "platform/d2xx/libftdi/ftdi_port.h"

namespace veld::ftdi {

/// @return @p v as a version word; a part below 0 reads 0 and one above 99 reads 99, the
/// most two digits hold.
[[nodiscard]] std::uint32_t version_word(const VersionTriple& v);

}  // namespace veld::ftdi
