#pragma once
// The bench that the soak's program reaches through its bridge backend, chosen at link time as
// the backend is: the virtual board's own (soak_door_sim.cpp), or the virtual ftd2xx.dll's
// behind the Windows backend (soak_door_win.cpp).

#include "platform/clock/clock.h"
#include "sim/bench.h"

namespace veld::soak {

/// The door's bench.
sim::Bench& bench();
/// Makes the door's bench run on @p clock; nullptr goes back to real time.
void door_clock(Clock* clock);

}  // namespace veld::soak
