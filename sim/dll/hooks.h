#pragma once
// Entry points of the virtual ftd2xx.dll beyond the driver's own, for tests that load it into
// their process through the program's Windows backend: they reach its bench and make it run
// on their clock. Found with GetProcAddress, so that finding them also proves the virtual
// board, not FTDI's driver, was loaded.

#include "platform/clock/clock.h"
#include "sim/bench.h"

namespace veld::sim::dll {
using BenchHook = veld::sim::Bench* (*)();
using ClockHook = void (*)(veld::Clock*);
inline constexpr const char* kBenchHookName = "veld_ftd2xx_bench";
inline constexpr const char* kClockHookName = "veld_ftd2xx_use_clock";
}  // namespace veld::sim::dll
