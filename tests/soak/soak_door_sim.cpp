// The soak on veld5170-sim's backend: the bench is the bridge API's own.
#include "tests/soak/soak_door.h"

namespace veld::soak {

sim::Bench& bench() {
    return sim::bench();
}

void door_clock(Clock*) {
    // The backend and the soak share one clock already: both read veld::clock().
}

}  // namespace veld::soak
