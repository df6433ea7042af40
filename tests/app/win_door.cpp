// The program's bridge backend is the Windows one, and it has loaded the virtual board's
// ftd2xx.dll from beside the test, as veld5170.exe loads it from beside itself: the bench is
// the library's, reached through its hooks. Finding them proves the virtual board, not FTDI's
// driver, is in the process.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/d2xx/d2xx.h"
#include "platform/d2xx/windows/library.h"
#include "sim/dll/hooks.h"
#include "tests/app/hooked_door.h"
#include "tests/app/program_scenario.h"

namespace veld::test {

namespace {

void* find_hook(const char* name) {
    // The backend loads the library on first use.
    if (d2xx::windows::library() == nullptr)
        return nullptr;
    const HMODULE module = GetModuleHandleW(d2xx::windows::kLibraryName);
    if (module == nullptr)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(module, name));
}

constexpr const char* kNotLoaded = "the virtual ftd2xx.dll is not beside the test";

}  // namespace

sim::Bench& door_bench() {
    return hooked_bench(find_hook, sim::dll::kBenchHookName, kNotLoaded);
}

void attach_door(VirtualClock& clock) {
    hooked_attach(find_hook, sim::dll::kClockHookName, clock, kNotLoaded);
}

void detach_door() {
    hooked_detach(find_hook, sim::dll::kClockHookName);
}

bool door_tells_refused_access() {
    // FTDI's driver answers both with FT_DEVICE_NOT_OPENED.
    return false;
}

}  // namespace veld::test
