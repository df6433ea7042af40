// What the doors that speak the bridge API record: the in-process virtual board and the
// virtual ftd2xx.dll behind the Windows backend. Every bridge call leaves an entry of its own
// under its own name, and both report the bench's library and driver versions.
#include <gtest/gtest.h>

#include "tests/app/program_scenario.h"

namespace veld::test {

void door_publish_device_names() {
    // The bridge API lists every bridge's description whether or not it can be opened.
}

const char* door_version_report() {
    return "D2xx DLL Version Number: 3.2.16\nDriver version = 2.12.36(0x21236)\n";
}

std::string door_bridge_op(const sim::TrafficEntry& entry) {
    return std::string(entry.op);
}

std::string door_carrier(std::string_view op) {
    // Every bridge call leaves an entry of its own.
    return std::string(op);
}

bool door_is_switch_read(const sim::TrafficEntry& entry) {
    return entry.op == "FT_Read" && entry.requested == 1;
}

int door_bit_mode(const sim::TrafficEntry& setBitMode) {
    for (const auto& [name, value] : setBitMode.values) {
        if (name == "mode")
            return static_cast<int>(value);
    }
    ADD_FAILURE() << setBitMode.op << " records no mode";
    return -1;
}

}  // namespace veld::test
