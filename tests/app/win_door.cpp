// The program's bridge backend is the Windows one, and it has loaded the virtual board's
// ftd2xx.dll from beside the test, as veld5170.exe loads it from beside itself: the bench is
// the library's, reached through its hooks. Finding them proves the virtual board, not FTDI's
// driver, is in the process.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/d2xx/d2xx.h"
#include "platform/d2xx/windows/library.h"
#include "sim/dll/hooks.h"
#include "tests/app/program_scenario.h"

namespace veld::test {

namespace {

template <typename Hook>
Hook find_hook(const char* name) {
    // The backend loads the library on first use.
    if (d2xx::windows::library() == nullptr)
        return nullptr;
    const HMODULE module = GetModuleHandleW(d2xx::windows::kLibraryName);
    if (module == nullptr)
        return nullptr;
    return reinterpret_cast<Hook>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

sim::Bench* g_bench = nullptr;

}  // namespace

sim::Bench& door_bench() {
    if (g_bench == nullptr) {
        const auto hook = find_hook<sim::dll::BenchHook>(sim::dll::kBenchHookName);
        if (hook == nullptr) {
            ADD_FAILURE() << "the virtual ftd2xx.dll is not beside the test";
            std::abort();
        }
        g_bench = hook();
    }
    return *g_bench;
}

void attach_door(VirtualClock& clock) {
    const auto hook = find_hook<sim::dll::ClockHook>(sim::dll::kClockHookName);
    ASSERT_NE(hook, nullptr) << "the virtual ftd2xx.dll is not beside the test";
    hook(&clock);
}

void detach_door() {
    if (const auto hook = find_hook<sim::dll::ClockHook>(sim::dll::kClockHookName))
        hook(nullptr);
}

bool door_tells_refused_access() {
    // FTDI's driver answers both with FT_DEVICE_NOT_OPENED.
    return false;
}

}  // namespace veld::test
