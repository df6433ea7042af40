// Windows ends a plain Sleep on its scheduler tick, 15.6 ms unless a program asks for less: a
// 3 ms wait would take 15.6. A high-resolution waitable timer (Windows 10 1803 on) ends on
// time without changing the tick for the whole system; where the system has none, the tick
// is narrowed to 1 ms for this process instead.
#include <windows.h>

#include <mmsystem.h>

#include "platform/clock/precise_sleep.h"

namespace veld {
namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

/// One timer per thread: a waitable timer serves one waiter at a time.
HANDLE thread_timer() {
    thread_local HANDLE timer = [] {
        HANDLE t = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                          TIMER_ALL_ACCESS);
        if (t == nullptr) {
            // An older system: a plain timer, with the system's tick narrowed once.
            static const bool narrowed = timeBeginPeriod(1) == TIMERR_NOERROR;
            static_cast<void>(narrowed);  // without it the sleeps are only that much longer
            t = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        }
        return t;
    }();
    return timer;
}

}  // namespace

void precise_sleep(Duration d) {
    const HANDLE timer = thread_timer();
    // Relative due times are negative, in 100 ns units.
    LARGE_INTEGER due{};
    due.QuadPart = -static_cast<LONGLONG>((d.count() + 99) / 100);
    if (timer == nullptr || !SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
        Sleep(static_cast<DWORD>((d.count() + 999'999) / 1'000'000));
        return;
    }
    static_cast<void>(WaitForSingleObject(timer, INFINITE));  // the timer always comes
}

}  // namespace veld
