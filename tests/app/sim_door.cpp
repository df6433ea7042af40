// The program's bridge backend is the virtual board's: the bench is the bridge API's own.
#include "tests/app/program_scenario.h"

namespace veld::test {

sim::Bench& door_bench() {
    return sim::bench();
}

void attach_door(VirtualClock&) {
    // The backend and the test share one clock already: both read veld::clock().
}

void detach_door() {}

void door_publish_device_names() {
    // The bridge API lists every bridge's description whether or not it can be opened.
}

const char* door_version_report() {
    return "D2xx DLL Version Number: 3.2.16\nDriver version = 2.12.36(0x21236)\n";
}

bool door_records_bridge_calls() {
    return true;
}

}  // namespace veld::test
