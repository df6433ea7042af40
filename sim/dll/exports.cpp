// The virtual board's stand-in for FTDI's ftd2xx.dll: the driver library's exports, with the
// driver's binary interface, over the same bench, model, fault rules and recordings as the
// other doors. Put beside veld5170.exe, it runs the program with no board: in our tests under
// Wine, and on a Windows PC for training. This file sees only the driver's interface; the
// bench is reached through door.h, so the driver's names and the program's API never meet.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>

#include "platform/d2xx/windows/ftd2xx_abi.h"
#include "sim/dll/door.h"

namespace abi = veld::d2xx::abi;
namespace door = veld::sim::dll;

namespace {

/// The bench's handles are 32-bit numbers; the driver's are pointers.
abi::Handle to_native(std::int32_t h) {
    return reinterpret_cast<abi::Handle>(static_cast<std::intptr_t>(h));
}
std::int32_t from_native(abi::Handle h) {
    const auto v = reinterpret_cast<std::intptr_t>(h);
    // A pointer that no 32-bit handle gave is no handle of the bench's.
    return v >= INT32_MIN && v <= INT32_MAX ? static_cast<std::int32_t>(v) : -1;
}

}  // namespace

#define VELD_EXPORT extern "C" __declspec(dllexport)

VELD_EXPORT abi::Status WINAPI FT_CreateDeviceInfoList(DWORD* numDevs) {
    std::uint32_t n = 0;
    const abi::Status s = door::create_device_info_list(numDevs != nullptr ? &n : nullptr);
    if (numDevs != nullptr)
        *numDevs = n;
    return s;
}

VELD_EXPORT abi::Status WINAPI FT_GetDeviceInfoList(abi::DeviceNode* dest, DWORD* numDevs) {
    if (dest == nullptr || numDevs == nullptr)
        return door::kInvalidParameter;
    // As the driver does: one record per bridge of the last snapshot, whatever the count
    // passed in says.
    std::uint32_t n = door::snapshot_size();
    door::Node nodes[door::kMaxNodes];
    n = std::min<std::uint32_t>(n, door::kMaxNodes);
    const abi::Status s = door::get_device_info_list(nodes, &n);
    if (s != 0)
        return s;
    for (std::uint32_t i = 0; i < n; ++i) {
        dest[i].Flags = nodes[i].flags;
        dest[i].Type = nodes[i].type;
        dest[i].ID = nodes[i].id;
        dest[i].LocId = nodes[i].locId;
        std::copy(std::begin(nodes[i].serial), std::end(nodes[i].serial), dest[i].SerialNumber);
        std::copy(std::begin(nodes[i].description), std::end(nodes[i].description),
                  dest[i].Description);
        dest[i].ftHandle = nodes[i].handle != 0 ? to_native(nodes[i].handle) : nullptr;
    }
    *numDevs = n;
    return 0;
}

VELD_EXPORT abi::Status WINAPI FT_Open(int deviceNumber, abi::Handle* handle) {
    if (handle == nullptr)
        return door::kInvalidParameter;
    std::int32_t h = -1;
    const abi::Status s = door::open(deviceNumber, &h);
    if (s == 0)
        *handle = to_native(h);
    return s;
}

VELD_EXPORT abi::Status WINAPI FT_Close(abi::Handle h) {
    return door::close(from_native(h));
}
VELD_EXPORT abi::Status WINAPI FT_GetDeviceInfo(abi::Handle h, ULONG* type, DWORD* id, PCHAR serial,
                                                PCHAR description, LPVOID) {
    if (type == nullptr || id == nullptr || serial == nullptr || description == nullptr)
        return door::kInvalidParameter;
    std::uint32_t t = 0;
    std::uint32_t i = 0;
    const abi::Status s = door::get_device_info(from_native(h), &t, &i, serial, description);
    *type = t;
    *id = i;
    return s;
}
VELD_EXPORT abi::Status WINAPI FT_CyclePort(abi::Handle h) {
    return door::cycle_port(from_native(h));
}
VELD_EXPORT abi::Status WINAPI FT_Read(abi::Handle h, void* buffer, DWORD toRead, DWORD* got) {
    std::uint32_t n = 0;
    const abi::Status s = door::read(from_native(h), buffer, toRead, got != nullptr ? &n : nullptr);
    if (got != nullptr)
        *got = n;
    return s;
}
VELD_EXPORT abi::Status WINAPI FT_Write(abi::Handle h, void* buffer, DWORD toWrite, DWORD* put) {
    std::uint32_t n = 0;
    const abi::Status s =
        door::write(from_native(h), buffer, toWrite, put != nullptr ? &n : nullptr);
    if (put != nullptr)
        *put = n;
    return s;
}
VELD_EXPORT abi::Status WINAPI FT_GetQueueStatus(abi::Handle h, DWORD* rx) {
    std::uint32_t n = 0;
    const abi::Status s = door::get_queue_status(from_native(h), rx != nullptr ? &n : nullptr);
    if (rx != nullptr)
        *rx = n;
    return s;
}
VELD_EXPORT abi::Status WINAPI FT_GetStatus(abi::Handle h, DWORD* rx, DWORD* tx, DWORD* ev) {
    if (rx == nullptr || tx == nullptr || ev == nullptr)
        return door::kInvalidParameter;
    std::uint32_t r = 0;
    std::uint32_t t = 0;
    std::uint32_t e = 0;
    const abi::Status s = door::get_status(from_native(h), &r, &t, &e);
    *rx = r;
    *tx = t;
    *ev = e;
    return s;
}
VELD_EXPORT abi::Status WINAPI FT_Purge(abi::Handle h, ULONG mask) {
    return door::purge(from_native(h), mask);
}
VELD_EXPORT abi::Status WINAPI FT_ResetDevice(abi::Handle h) {
    return door::reset_device(from_native(h));
}
VELD_EXPORT abi::Status WINAPI FT_SetBaudRate(abi::Handle h, ULONG baud) {
    return door::set_baud_rate(from_native(h), baud);
}
VELD_EXPORT abi::Status WINAPI FT_SetBitMode(abi::Handle h, UCHAR mask, UCHAR mode) {
    return door::set_bit_mode(from_native(h), mask, mode);
}
VELD_EXPORT abi::Status WINAPI FT_GetBitMode(abi::Handle h, UCHAR* pins) {
    return door::get_bit_mode(from_native(h), pins);
}
VELD_EXPORT abi::Status WINAPI FT_SetUSBParameters(abi::Handle h, ULONG in, ULONG out) {
    return door::set_usb_parameters(from_native(h), in, out);
}
VELD_EXPORT abi::Status WINAPI FT_SetChars(abi::Handle h, UCHAR ev, UCHAR evOn, UCHAR err,
                                           UCHAR errOn) {
    return door::set_chars(from_native(h), ev, evOn, err, errOn);
}
VELD_EXPORT abi::Status WINAPI FT_SetTimeouts(abi::Handle h, ULONG readMs, ULONG writeMs) {
    return door::set_timeouts(from_native(h), readMs, writeMs);
}
VELD_EXPORT abi::Status WINAPI FT_SetLatencyTimer(abi::Handle h, UCHAR ms) {
    return door::set_latency_timer(from_native(h), ms);
}
VELD_EXPORT abi::Status WINAPI FT_SetFlowControl(abi::Handle h, USHORT flow, UCHAR xon,
                                                 UCHAR xoff) {
    return door::set_flow_control(from_native(h), flow, xon, xoff);
}
VELD_EXPORT abi::Status WINAPI FT_SetBreakOff(abi::Handle h) {
    return door::set_break_off(from_native(h));
}
VELD_EXPORT abi::Status WINAPI FT_GetLibraryVersion(DWORD* version) {
    std::uint32_t v = 0;
    const abi::Status s = door::get_library_version(version != nullptr ? &v : nullptr);
    if (version != nullptr)
        *version = v;
    return s;
}
VELD_EXPORT abi::Status WINAPI FT_GetDriverVersion(abi::Handle h, DWORD* version) {
    std::uint32_t v = 0;
    const abi::Status s =
        door::get_driver_version(from_native(h), version != nullptr ? &v : nullptr);
    if (version != nullptr)
        *version = v;
    return s;
}

// The bench starts with the first call (reading files under the loader's lock is best
// avoided); the recordings are closed when the program lets the library go.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_DETACH)
        door::finish();
    return TRUE;
}
