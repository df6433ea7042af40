#pragma once
// A real sleep that ends on time: the program's waits are mandated minimums of a few
// milliseconds, ten thousand of them in the loopback test, so a sleep that overruns by a
// scheduler tick would stretch that test several times over.

#include "platform/clock/clock.h"

namespace veld {

void precise_sleep(Duration d);

}  // namespace veld
