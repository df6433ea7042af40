#include "tests/app/hooked_door.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace veld::test {

namespace {

using BenchHook = sim::Bench* (*)();
using ClockHook = void (*)(Clock*);

template <typename Hook>
Hook as(void* found) {
    return reinterpret_cast<Hook>(found);
}

}  // namespace

sim::Bench& hooked_bench(HookFinder find, const char* benchHook, const char* missing) {
    static sim::Bench* bench = nullptr;
    if (bench == nullptr) {
        const auto hook = as<BenchHook>(find(benchHook));
        if (hook == nullptr) {
            ADD_FAILURE() << missing;
            std::abort();
        }
        bench = hook();
    }
    return *bench;
}

void hooked_attach(HookFinder find, const char* clockHook, VirtualClock& clock,
                   const char* missing) {
    const auto hook = as<ClockHook>(find(clockHook));
    ASSERT_NE(hook, nullptr) << missing;
    hook(&clock);
}

void hooked_detach(HookFinder find, const char* clockHook) {
    if (const auto hook = as<ClockHook>(find(clockHook)))
        hook(nullptr);
}

}  // namespace veld::test
