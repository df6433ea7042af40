/*
 * Supplies the program-wide clock: a RealClock built on first use, whose epoch is that moment,
 * unless install_clock has set another. Real sleeps go through precise_sleep; zero or negative
 * waits return at once.
 */
#include "platform/clock/clock.h"

#include <thread>

#include "platform/clock/precise_sleep.h"

namespace veld {

RealClock::RealClock() : epoch_(std::chrono::steady_clock::now()) {}

Duration RealClock::now() const {
    return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - epoch_);
}

void RealClock::sleep_for(Duration d) {
    if (d > Duration::zero())
        precise_sleep(d);
}

namespace {
RealClock& real_clock() {
    static RealClock instance;
    return instance;
}
Clock* g_installed = nullptr;
}  // namespace

Clock& clock() {
    return g_installed != nullptr ? *g_installed : real_clock();
}

void install_clock(Clock* c) {
    g_installed = c;
}

}  // namespace veld
