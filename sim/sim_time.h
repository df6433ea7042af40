#pragma once
// Time on the pins. The engine runs on its own picosecond time line, which never falls behind
// the host's clock: a write that arrives at host time h starts no earlier than h. Picoseconds
// keep every SCK edge from 30 MHz down to 457 Hz on an integer.

#include <cstdint>

#include "platform/clock/clock.h"

namespace veld::sim {

using PinTime = std::int64_t;  ///< picoseconds since the clock's epoch

inline constexpr PinTime kPsPerNs = 1000;

inline PinTime to_pin_time(Duration d) {
    return static_cast<PinTime>(d.count()) * kPsPerNs;
}
/// Rounds up, so that a reply is never seen before the edge that completes it.
inline Duration to_duration(PinTime t) {
    return Duration((t + kPsPerNs - 1) / kPsPerNs);
}

}  // namespace veld::sim
