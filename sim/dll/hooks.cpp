#include "sim/dll/hooks.h"

#include "sim/dll/door.h"

#define VELD_EXPORT extern "C" __declspec(dllexport)

/// The bench behind the library's exports, set up from the environment first, so that a
/// later first call cannot load a bench file over what the test has arranged.
VELD_EXPORT veld::sim::Bench* veld_ftd2xx_bench() {
    veld::sim::dll::start();
    veld::sim::Bench& bench = veld::sim::bench();
    // Only tests ask for the bench, and they read back every call they made.
    bench.traffic().set_capacity(veld::sim::Traffic::kDefaultCapacity);
    return &bench;
}

/// Makes the library run on @p clock (not owned); nullptr goes back to real time.
VELD_EXPORT void veld_ftd2xx_use_clock(veld::Clock* clock) {
    veld::install_clock(clock);
}
