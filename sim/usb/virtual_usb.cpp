#include "sim/usb/virtual_usb.h"

#include <cstdio>
#include <cstdlib>

namespace veld::sim::usb {

namespace {

constexpr std::size_t kCallsKeptInMemory = 1000;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::string(v) : std::string();
}

}  // namespace

VirtualUsb& bus() {
    // Never destroyed: libftdi1 contexts that the program keeps in static objects call
    // libusb_exit from their destructors, in whatever order the process ends them.
    static VirtualUsb& instance = *new VirtualUsb;
    return instance;
}

bool VirtualUsb::start_once() {
    if (started_)
        return true;
    started_ = true;
    // A program run on the stand-in keeps only the newest calls in memory, as veld5170-sim
    // does; the log file gets every one.
    bench_.traffic().set_capacity(kCallsKeptInMemory);
    bool ok = true;
    const std::string bench_file = env("VELD_USBSIM_BENCH");
    if (!bench_file.empty()) {
        const LoadResult r = bench_.load_bench_file(bench_file);
        if (!r.ok) {
            // A run on another bench than the one asked for would show what the file was
            // meant to rule out: the process ends here, as veld5170-sim does with --bench.
            std::fprintf(stderr, "virtual USB: cannot use the bench file \"%s\":\n",
                         bench_file.c_str());
            for (const std::string& e : r.errors)
                std::fprintf(stderr, "  %s\n", e.c_str());
            std::fflush(stderr);
            std::_Exit(kBadBenchStatus);
        }
    }
    // libusb's clients read only when they ask: the chip's own buffers fill and push back.
    BenchOptions options = bench_.options();
    options.chip_buffers = true;
    bench_.set_options(options);
    const std::string trace = env("VELD_USBSIM_TRACE");
    if (!trace.empty() && !bench_.start_trace(trace)) {
        std::fprintf(stderr, "virtual USB: cannot write the trace file \"%s\"\n", trace.c_str());
        ok = false;
    }
    bench_.flush_trace();
    const std::string log = env("VELD_USBSIM_LOG");
    if (!log.empty() && !bench_.stream_log(log)) {
        std::fprintf(stderr, "virtual USB: cannot write the log file \"%s\"\n", log.c_str());
        ok = false;
    }
    return ok;
}

void VirtualUsb::finish() {
    bench_.stop_trace();
    bench_.traffic().stop_stream();
}

Bridge* VirtualUsb::live(const DeviceId& id) {
    Bridge* b = bench_.bridge(id.bridge);
    if (b == nullptr || !b->plugged() || b->generation() != id.generation)
        return nullptr;
    return b;
}

std::uint8_t VirtualUsb::address(const DeviceId& id) {
    const auto it = addresses_.find(id);
    if (it != addresses_.end())
        return it->second;
    const std::uint8_t a = next_address_;
    next_address_ = next_address_ == kLastAddress ? kFirstAddress : next_address_ + 1;
    addresses_.emplace(id, a);
    return a;
}

std::uint8_t VirtualUsb::port(BridgeId bridge) const {
    const auto ids = bench_.bridge_ids();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == bridge)
            return static_cast<std::uint8_t>(i + 1);
    }
    return 0;
}

}  // namespace veld::sim::usb
