// The soak on veld5170.exe's backend, FTDI's driver interface, over the virtual board's
// ftd2xx.dll beside the soak: the bench is the library's, reached through its hooks.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/d2xx/windows/library.h"
#include "sim/dll/hooks.h"
#include "tests/soak/soak_door.h"

namespace veld::soak {

namespace {

template <typename Hook>
Hook hook(const char* name) {
    // The backend loads the library on first use.
    const HMODULE module = d2xx::windows::library() != nullptr
                               ? GetModuleHandleW(d2xx::windows::kLibraryName)
                               : nullptr;
    Hook found = module != nullptr
                     ? reinterpret_cast<Hook>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                     : nullptr;
    if (found == nullptr) {
        std::fprintf(stderr, "veld_soak_win: the virtual ftd2xx.dll is not beside the soak\n");
        std::exit(2);
    }
    return found;
}

}  // namespace

sim::Bench& bench() {
    static sim::Bench* const door = hook<sim::dll::BenchHook>(sim::dll::kBenchHookName)();
    return *door;
}

void door_clock(Clock* clock) {
    hook<sim::dll::ClockHook>(sim::dll::kClockHookName)(clock);
}

}  // namespace veld::soak
