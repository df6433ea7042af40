// Text helpers: the time of day and the case-insensitive compare.
#include <cctype>
#include <cstdio>
#include <ctime>

#include "platform/rte/clock_of_day.h"
#include "platform/rte/rte.h"
#include "platform/rte/state.h"

namespace veld::rte {
namespace {
int g_day_base = -1;  ///< seconds after midnight at the clock's epoch; -1: from the system
}  // namespace

// A negative value brings back the system's local time of day.
void set_time_of_day_base(int seconds_after_midnight) {
    g_day_base = seconds_after_midnight;
}

int seconds_after_midnight() {
    if (g_day_base >= 0) {
        // With a base set, the clock's whole seconds are added and the sum wraps at 86400: a base
        // of 86390 with 15 s elapsed gives 5.
        const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(clock().now());
        return static_cast<int>((g_day_base + elapsed.count()) % 86400);
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    // A failed conversion reads as midnight.
    if (localtime_s(&local, &now) != 0)
        return 0;
#else
    if (localtime_r(&now, &local) == nullptr)
        return 0;
#endif
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

}  // namespace veld::rte

const char* TimeStr() {
    // A static buffer, overwritten by each call; 3725 seconds give "01:02:05".
    static char text[16];
    const int s = veld::rte::seconds_after_midnight();
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    return text;
}

int StrICmp(const char* a, const char* b) {
    // A null string sorts before any other string, and two nulls compare equal.
    if (a == nullptr || b == nullptr)
        return (a == nullptr ? 0 : 1) - (b == nullptr ? 0 : 1);
    for (;; ++a, ++b) {
        const int ca = std::tolower(static_cast<unsigned char>(*a));
        const int cb = std::tolower(static_cast<unsigned char>(*b));
        // The result is the difference of the first unequal lowered bytes, or 0 where both strings
        // end together.
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}
