/*
 * Gives the bench's bridge calls a surface of plain integers, pointers and the Node record, so
 * that callers need none of the bench's types. Each entry point first calls ensure_started, which
 * prepares the bench once from the environment: it sets how many calls the traffic record keeps,
 * then loads the bench file, then starts the trace and the log stream. The calls then go unchanged
 * to the bench's FT_ functions. finish closes the trace and the log stream only if some call has
 * started the bench.
 */
#include "sim/dll/door.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/d2xx/d2xx.h"
#include "sim/bench.h"

namespace veld::sim::dll {
namespace {

/// A program on the stand-in keeps only the newest calls in memory, as veld5170-sim does; the
/// log file gets every one.
constexpr std::size_t kCallsKeptInMemory = 1000;

// Set by the first call to any entry point. finish reads it so that it never stops a trace or
// stream that was never begun.
bool g_started = false;

// An unset variable and an empty one both give an empty string, which the callers read as "not
// asked for".
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::string(v) : std::string();
}

/// The stand-in has no window of its own: what is wrong with its files goes to the standard
/// error, and the program runs on the default bench.
void ensure_started() {
    if (g_started)
        return;
    // The flag is set before any loading, so a bench file or trace that fails is not tried again
    // on later calls; the program keeps whatever bench it has.
    g_started = true;
    Bench& b = bench();
    // Set first, so the limit already holds for the first call the record takes.
    b.traffic().set_capacity(kCallsKeptInMemory);
    const std::string bench_file = env("VELD_USBSIM_BENCH");
    if (!bench_file.empty()) {
        const LoadResult r = b.load_bench_file(bench_file);
        if (!r.ok) {
            std::fprintf(stderr, "virtual ftd2xx.dll: cannot use the bench file \"%s\"\n",
                         bench_file.c_str());
            // Each load error is printed on its own indented line under the heading.
            for (const std::string& e : r.errors)
                std::fprintf(stderr, "  %s\n", e.c_str());
        }
    }
    const std::string trace = env("VELD_USBSIM_TRACE");
    if (!trace.empty() && !b.start_trace(trace))
        std::fprintf(stderr, "virtual ftd2xx.dll: cannot write the trace file \"%s\"\n",
                     trace.c_str());
    const std::string log = env("VELD_USBSIM_LOG");
    if (!log.empty() && !b.stream_log(log))
        std::fprintf(stderr, "virtual ftd2xx.dll: cannot write the log file \"%s\"\n", log.c_str());
}

}  // namespace

void start() {
    ensure_started();
}

void finish() {
    // No call has started the bench, so there is nothing to close.
    if (!g_started)
        return;
    bench().stop_trace();
    bench().traffic().stop_stream();
}

std::uint32_t snapshot_size() {
    ensure_started();
    // Takes no new snapshot, unlike create_device_info_list; it reports the count the bench
    // already holds.
    return static_cast<std::uint32_t>(bench().snapshot().size());
}

std::uint32_t create_device_info_list(std::uint32_t* n) {
    ensure_started();
    return FT_CreateDeviceInfoList(n);
}

std::uint32_t get_device_info_list(Node* nodes, std::uint32_t* n) {
    ensure_started();
    FT_DEVICE_LIST_INFO_NODE records[kMaxNodes];
    // The caller's *n is read here, so n must not be null. With a request of 100 and 3 bridges,
    // count starts at 64, and FT_GetDeviceInfoList then lowers it to 3.
    std::uint32_t count = std::min(*n, kMaxNodes);
    const FT_STATUS s = FT_GetDeviceInfoList(records, &count);
    // On failure, nodes and *n are left as they were.
    if (s != FT_OK)
        return s;
    for (std::uint32_t i = 0; i < count; ++i) {
        nodes[i].flags = records[i].Flags;
        nodes[i].type = records[i].Type;
        nodes[i].id = records[i].ID;
        nodes[i].locId = records[i].LocId;
        // Copies as many bytes as the Node field holds, so the record's field must be at least
        // that long.
        std::memcpy(nodes[i].serial, records[i].SerialNumber, sizeof nodes[i].serial);
        std::memcpy(nodes[i].description, records[i].Description, sizeof nodes[i].description);
        nodes[i].handle = records[i].ftHandle;
    }
    *n = count;
    return FT_OK;
}

// From here on, each wrapper starts the bench and passes its arguments straight to the bench call
// of the same name. Every status comes back as a plain unsigned number.
std::uint32_t open(int index, std::int32_t* handle) {
    ensure_started();
    return FT_Open(index, handle);
}
std::uint32_t close(std::int32_t h) {
    ensure_started();
    return FT_Close(h);
}
std::uint32_t get_device_info(std::int32_t h, std::uint32_t* type, std::uint32_t* id, char* serial,
                              char* description) {
    ensure_started();
    // The bench call's last argument is unused, so null is passed.
    return FT_GetDeviceInfo(h, type, id, serial, description, nullptr);
}
std::uint32_t cycle_port(std::int32_t h) {
    ensure_started();
    return FT_CyclePort(h);
}
std::uint32_t read(std::int32_t h, void* buffer, std::uint32_t n, std::uint32_t* got) {
    ensure_started();
    return FT_Read(h, buffer, n, got);
}
std::uint32_t write(std::int32_t h, const void* buffer, std::uint32_t n, std::uint32_t* put) {
    ensure_started();
    return FT_Write(h, buffer, n, put);
}
std::uint32_t get_queue_status(std::int32_t h, std::uint32_t* rx) {
    ensure_started();
    return FT_GetQueueStatus(h, rx);
}
std::uint32_t get_status(std::int32_t h, std::uint32_t* rx, std::uint32_t* tx, std::uint32_t* ev) {
    ensure_started();
    return FT_GetStatus(h, rx, tx, ev);
}
std::uint32_t purge(std::int32_t h, std::uint32_t mask) {
    ensure_started();
    return FT_Purge(h, mask);
}
std::uint32_t reset_device(std::int32_t h) {
    ensure_started();
    return FT_ResetDevice(h);
}
std::uint32_t set_baud_rate(std::int32_t h, std::uint32_t baud) {
    ensure_started();
    return FT_SetBaudRate(h, baud);
}
std::uint32_t set_bit_mode(std::int32_t h, std::uint8_t mask, std::uint8_t mode) {
    ensure_started();
    return FT_SetBitMode(h, mask, mode);
}
std::uint32_t get_bit_mode(std::int32_t h, std::uint8_t* pins) {
    ensure_started();
    return FT_GetBitMode(h, pins);
}
std::uint32_t set_usb_parameters(std::int32_t h, std::uint32_t in, std::uint32_t out) {
    ensure_started();
    return FT_SetUSBParameters(h, in, out);
}
std::uint32_t set_chars(std::int32_t h, std::uint8_t ev, std::uint8_t evOn, std::uint8_t err,
                        std::uint8_t errOn) {
    ensure_started();
    return FT_SetChars(h, ev, evOn, err, errOn);
}
std::uint32_t set_timeouts(std::int32_t h, std::uint32_t readMs, std::uint32_t writeMs) {
    ensure_started();
    return FT_SetTimeouts(h, readMs, writeMs);
}
std::uint32_t set_latency_timer(std::int32_t h, std::uint8_t ms) {
    ensure_started();
    return FT_SetLatencyTimer(h, ms);
}
std::uint32_t set_flow_control(std::int32_t h, std::uint16_t flow, std::uint8_t xon,
                               std::uint8_t xoff) {
    ensure_started();
    return FT_SetFlowControl(h, flow, xon, xoff);
}
std::uint32_t set_break_off(std::int32_t h) {
    ensure_started();
    return FT_SetBreakOff(h);
}
std::uint32_t get_library_version(std::uint32_t* v) {
    ensure_started();
    return FT_GetLibraryVersion(v);
}
std::uint32_t get_driver_version(std::int32_t h, std::uint32_t* v) {
    ensure_started();
    return FT_GetDriverVersion(h, v);
}

}  // namespace veld::sim::dll
