#include <thread>

#include "platform/clock/precise_sleep.h"

namespace veld {

// Linux sleeps to the microsecond; the Qt view also narrows the thread's timer slack.
void precise_sleep(Duration d) {
    std::this_thread::sleep_for(d);
}

}  // namespace veld
