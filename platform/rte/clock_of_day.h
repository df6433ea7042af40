#pragma once
// The time of day that TimeStr reports. The program reads the system's local time; scenario
// tests pin it to the virtual clock so that reports carrying a time replay exactly.

namespace veld::rte {

/// From now on the time of day is @p seconds_after_midnight at the clock's epoch plus the
/// clock's time; a negative value returns to the system's local time.
void set_time_of_day_base(int seconds_after_midnight);
/// @return the current time of day in seconds after midnight.
int seconds_after_midnight();

}  // namespace veld::rte
