// The program's bridge backend is libftdi1's, and Debian's libftdi1 has loaded the libusb
// stand-in (LD_LIBRARY_PATH names its folder): the bench is the stand-in's, reached through
// its hooks. Finding them proves the stand-in, not the system's libusb, is in the process.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bus/frames.h"
#include "platform/d2xx/libftdi/backend.h"
#include "sim/usb/bridge_calls.h"
#include "sim/usb/hooks.h"
#include "tests/app/hooked_door.h"
#include "tests/app/program_scenario.h"

namespace veld::test {

namespace {

void* find_hook(const char* name) {
    return dlsym(RTLD_DEFAULT, name);
}

constexpr const char* kNotLoaded =
    "the libusb stand-in is not loaded: LD_LIBRARY_PATH must name its folder";

}  // namespace

sim::Bench& door_bench() {
    return hooked_bench(find_hook, sim::usb::kBenchHookName, kNotLoaded);
}

void attach_door(VirtualClock& clock) {
    hooked_attach(find_hook, sim::usb::kClockHookName, clock, kNotLoaded);
}

void detach_door() {
    hooked_detach(find_hook, sim::usb::kClockHookName);
}

bool door_tells_refused_access() {
    // libusb's access error tells it.
    return true;
}

void door_publish_device_names() {
    // sysfs names a device "<bus>-<port>"; the stand-in puts every bridge on bus 1, at the
    // hub port of its place in the bench.
    const std::filesystem::path root = std::filesystem::current_path() / "sysfs";
    ftdi::backend().sysfs_root = root.string();
    const std::vector<sim::BridgeId> ids = door_bench().bridge_ids();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const sim::Bridge* b = door_bench().bridge(ids[i]);
        const std::filesystem::path folder = root / ("1-" + std::to_string(i + 1));
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "product") << b->spec().description << '\n';
        std::ofstream(folder / "serial") << b->spec().serial << '\n';
    }
}

const char* door_version_report() {
    // Debian's libftdi1 1.5, and the libusb version the stand-in gives.
    return "D2xx DLL Version Number: 1.5.0\nDriver version = 1.0.26(0x10026)\n";
}

std::string door_bridge_op(const sim::TrafficEntry& entry) {
    const char* call = sim::usb::bridge_call_of(entry);
    return call != nullptr ? call : "";
}

std::string door_carrier(std::string_view op) {
    if (op == "FT_GetStatus" || op == "FT_GetQueueStatus")
        return "FT_Read";
    const auto& sent = sim::usb::kCallsWithRequests;
    return std::find(sent.begin(), sent.end(), op) != sent.end() ? std::string(op) : "";
}

bool door_is_switch_read(const sim::TrafficEntry& entry) {
    // No other frame the program sends is as long as a read's.
    return entry.op == sim::usb::kUsbBulk && entry.direction == sim::TrafficEntry::Direction::Out &&
           entry.requested == frames::kReadFrameSize;
}

int door_bit_mode(const sim::TrafficEntry& setBitMode) {
    // The bit-mode request carries the mask in the low byte of wValue, the mode in the high.
    for (const auto& [name, value] : setBitMode.values) {
        if (name == "value")
            return static_cast<int>(value >> 8);
    }
    ADD_FAILURE() << setBitMode.op << " records no wValue";
    return -1;
}

}  // namespace veld::test
