#pragma once
// The twelve bytes the bus layer writes to set the bridge's MPSSE engine up: clock divisor,
// divide-by-5, adaptive and three-phase clocking off, loopback off, then the low and high
// byte's levels and directions.

#include <cstdint>
#include <vector>

namespace veld::test {

inline const std::vector<std::uint8_t> kSetupBlock{0x86, 0x1D, 0x00, 0x8A, 0x8D, 0x97,
                                                   0x80, 0xF8, 0xFB, 0x82, 0x0F, 0xCF};

}  // namespace veld::test
