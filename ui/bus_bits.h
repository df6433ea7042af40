#pragma once
// The debug panel's picture of the bridge's sixteen lines.

#include <cstddef>
#include <cstdint>

/// Characters of the bus string without its terminator.
inline constexpr std::size_t kBusBitsLength = 18;

/// Writes bits 15 down to 0 of @p busValue as '0'/'1', with a space after bit 8 and after
/// bit 0: ACBUS7 first, ADBUS0 last. @param out at least kBusBitsLength + 1 characters.
void format_bus_bits(std::uint16_t busValue, char (&out)[kBusBitsLength + 1]);
