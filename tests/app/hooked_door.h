#pragma once
// A door whose bench lives in a library the backend has loaded into the test process (the
// libusb stand-in, the virtual ftd2xx.dll): the test reaches the bench and makes it run on its
// clock through two hooks the library exports, looked up by name.

#include "platform/clock/clock.h"
#include "sim/bench.h"

namespace veld::test {

/// Looks up a hook of the door's library by @p name. @return null when it is not there.
using HookFinder = void* (*)(const char* name);

/// The bench the hook @p benchHook gives (asked once); aborts the test with @p missing when
/// the library or the hook is not there.
sim::Bench& hooked_bench(HookFinder find, const char* benchHook, const char* missing);
/// Makes the library run on @p clock through its hook @p clockHook; fails with @p missing.
void hooked_attach(HookFinder find, const char* clockHook, VirtualClock& clock,
                   const char* missing);
/// Lets the library go back to real time, where it can be reached.
void hooked_detach(HookFinder find, const char* clockHook);

}  // namespace veld::test
