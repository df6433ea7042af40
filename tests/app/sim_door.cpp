// The program's bridge backend is the virtual board's: the bench is the bridge API's own.
#include <gtest/gtest.h>

#include "tests/app/program_scenario.h"

namespace veld::test {

sim::Bench& door_bench() {
    return sim::bench();
}

void attach_door(VirtualClock&) {
    // The backend and the test share one clock already: both read veld::clock().
}

void detach_door() {}

bool door_tells_refused_access() {
    // The virtual board knows which bridges refuse the user.
    return true;
}

}  // namespace veld::test
