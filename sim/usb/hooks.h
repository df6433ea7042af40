#pragma once
// Entry points of the libusb-1.0 stand-in beyond libusb's own, for tests that load it into
// their process: they reach its bench and make it run on their clock. Found with dlsym, so
// that finding them also proves the stand-in, not the system's libusb, was loaded.

#include "platform/clock/clock.h"
#include "sim/bench.h"

extern "C" {

/// The bench behind the virtual bus (set up from the environment on first use).
veld::sim::Bench* veld_usbsim_bench();
/// Makes the stand-in run on @p clock (not owned); nullptr goes back to real time.
void veld_usbsim_use_clock(veld::Clock* clock);
}

namespace veld::sim::usb {
using BenchHook = veld::sim::Bench* (*)();
using ClockHook = void (*)(veld::Clock*);
inline constexpr const char* kBenchHookName = "veld_usbsim_bench";
inline constexpr const char* kClockHookName = "veld_usbsim_use_clock";
}  // namespace veld::sim::usb
