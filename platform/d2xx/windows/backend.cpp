// The bridge API on FTDI's D2XX driver, loaded at run time. The driver speaks the same status
// numbers as the API, so statuses pass through unchanged; what this layer adds is the loading,
// the program's 32-bit handles and the device list's record layout. Without the driver every
// call fails with FT_OTHER_ERROR and FT_LibraryProblem says why.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/d2xx/d2xx.h"
#include "platform/d2xx/handle_table.h"
#include "platform/d2xx/windows/library.h"

using veld::d2xx::windows::library;
namespace abi = veld::d2xx::abi;

namespace {

/// Records taken from one device list at most; the program reads 20.
constexpr DWORD kMaxListed = 256;

/// What stands behind one of the program's handles: the driver's, a pointer, which the program
/// cannot keep in its 32-bit handle field.
struct NativeHandle {
    abi::Handle handle;
};

/// Bridges open at once; the program opens one.
veld::d2xx::HandleTable<NativeHandle, 16> g_handles;

abi::Handle native_of(FT_HANDLE h) {
    const NativeHandle* n = g_handles.find(h);
    return n != nullptr ? n->handle : nullptr;
}

/// @return the program's handle for a driver handle, or 0 when it is none of ours.
FT_HANDLE ours(abi::Handle native) {
    if (native == nullptr)
        return 0;
    return g_handles.find_if([native](const NativeHandle& n) { return n.handle == native; });
}
DWORD g_listed = 0;  ///< bridges in the driver's last snapshot

/// Looks up the library and the handle. @return FT_OK to go on, else the status to return.
FT_STATUS bind(FT_HANDLE h, const abi::Entries*& lib, abi::Handle& native) {
    lib = library();
    if (lib == nullptr)
        return FT_OTHER_ERROR;
    native = native_of(h);
    return native == nullptr ? FT_INVALID_HANDLE : FT_OK;
}

/// Runs a call whose arguments after the handle pass through as they are.
template <typename Entry, typename... Args>
FT_STATUS forward(FT_HANDLE h, Entry abi::Entries::*entry, Args... args) {
    const abi::Entries* lib = nullptr;
    abi::Handle native = nullptr;
    if (const FT_STATUS s = bind(h, lib, native); s != FT_OK)
        return s;
    return (lib->*entry)(native, args...);
}

}  // namespace

const char* FT_LibraryProblem() {
    const bool usable = library() != nullptr;
    return usable ? nullptr : veld::d2xx::windows::library_problem().c_str();
}

bool FT_LastOpenAccessDenied() {
    // The driver tells no refused access from a bridge held elsewhere: both are "not opened".
    return false;
}

const char* FT_LastLibraryError() {
    return nullptr;  // FTDI's driver answers with the status alone
}

FT_STATUS FT_CreateDeviceInfoList(std::uint32_t* numDevs) {
    const abi::Entries* lib = library();
    if (lib == nullptr)
        return FT_OTHER_ERROR;
    if (numDevs == nullptr)
        return FT_INVALID_PARAMETER;
    DWORD n = 0;
    const FT_STATUS s = lib->createDeviceInfoList(&n);
    g_listed = s == FT_OK ? n : 0;
    *numDevs = s == FT_OK ? n : 0;
    return s;
}

FT_STATUS FT_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE* dest, std::uint32_t* numDevs) {
    const abi::Entries* lib = library();
    if (lib == nullptr)
        return FT_OTHER_ERROR;
    if (dest == nullptr || numDevs == nullptr)
        return FT_INVALID_PARAMETER;
    // The driver fills one record per bridge of its snapshot, whatever room it is given.
    std::vector<abi::DeviceNode> nodes(std::clamp<DWORD>(g_listed, 1, kMaxListed));
    DWORD n = static_cast<DWORD>(nodes.size());
    const FT_STATUS s = lib->getDeviceInfoList(nodes.data(), &n);
    if (s != FT_OK) {
        *numDevs = 0;
        return s;
    }
    const std::uint32_t filled =
        std::min<std::uint32_t>({*numDevs, n, static_cast<std::uint32_t>(nodes.size())});
    for (std::uint32_t i = 0; i < filled; ++i) {
        const abi::DeviceNode& from = nodes[i];
        FT_DEVICE_LIST_INFO_NODE& to = dest[i];
        to.Flags = from.Flags;
        to.Type = from.Type;
        to.ID = from.ID;
        to.LocId = from.LocId;
        std::memcpy(to.SerialNumber, from.SerialNumber, sizeof to.SerialNumber);
        std::memcpy(to.Description, from.Description, sizeof to.Description);
        to.ftHandle = ours(from.ftHandle);
    }
    *numDevs = filled;
    return FT_OK;
}

FT_STATUS FT_Open(int deviceNumber, FT_HANDLE* pHandle) {
    const abi::Entries* lib = library();
    if (lib == nullptr)
        return FT_OTHER_ERROR;
    if (pHandle == nullptr)
        return FT_INVALID_PARAMETER;
    abi::Handle native = nullptr;
    const FT_STATUS s = lib->open(deviceNumber, &native);
    if (s != FT_OK)
        return s;
    const FT_HANDLE h = g_handles.insert(std::make_unique<NativeHandle>(NativeHandle{native}));
    if (h == FT_NOT_OPEN) {
        // No room to keep it: it is not left open behind the program's back.
        static_cast<void>(lib->close(native));
        return FT_INSUFFICIENT_RESOURCES;
    }
    *pHandle = h;
    return FT_OK;
}

FT_STATUS FT_Close(FT_HANDLE handle) {
    const FT_STATUS s = forward(handle, &abi::Entries::close);
    // A handle the driver would not close is of no use any more either.
    if (s != FT_INVALID_HANDLE && s != FT_OTHER_ERROR)
        static_cast<void>(g_handles.erase(handle));
    return s;
}

FT_STATUS FT_GetDeviceInfo(FT_HANDLE handle, std::uint32_t* type, std::uint32_t* id,
                           char* serialNumber, char* description, void*) {
    const abi::Entries* lib = nullptr;
    abi::Handle native = nullptr;
    if (const FT_STATUS s = bind(handle, lib, native); s != FT_OK)
        return s;
    if (type == nullptr || id == nullptr || serialNumber == nullptr || description == nullptr)
        return FT_INVALID_PARAMETER;
    ULONG t = 0;
    DWORD i = 0;
    const FT_STATUS s = lib->getDeviceInfo(native, &t, &i, serialNumber, description, nullptr);
    *type = t;
    *id = i;
    return s;
}

FT_STATUS FT_CyclePort(FT_HANDLE handle) {
    return forward(handle, &abi::Entries::cyclePort);
}

FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, std::uint32_t toRead,
                  std::uint32_t* bytesReturned) {
    const abi::Entries* lib = nullptr;
    abi::Handle native = nullptr;
    if (const FT_STATUS s = bind(handle, lib, native); s != FT_OK)
        return s;
    if (bytesReturned == nullptr)
        return FT_INVALID_PARAMETER;
    DWORD n = 0;
    const FT_STATUS s = lib->read(native, buffer, toRead, &n);
    *bytesReturned = std::min<std::uint32_t>(n, toRead);
    return s;
}

FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, std::uint32_t toWrite,
                   std::uint32_t* bytesWritten) {
    const abi::Entries* lib = nullptr;
    abi::Handle native = nullptr;
    if (const FT_STATUS s = bind(handle, lib, native); s != FT_OK)
        return s;
    if (bytesWritten == nullptr)
        return FT_INVALID_PARAMETER;
    DWORD n = 0;
    // The driver's declaration takes a non-const buffer; it only reads from it.
    const FT_STATUS s = lib->write(native, const_cast<void*>(buffer), toWrite, &n);
    *bytesWritten = std::min<std::uint32_t>(n, toWrite);
    return s;
}

FT_STATUS FT_GetQueueStatus(FT_HANDLE handle, std::uint32_t* rxBytes) {
    const abi::Entries* lib = nullptr;
    abi::Handle native = nullptr;
    if (const FT_STATUS s = bind(handle, lib, native); s != FT_OK)
        return s;
    if (rxBytes == nullptr)
        return FT_INVALID_PARAMETER;
    DWORD n = 0;
    const FT_STATUS s = lib->getQueueStatus(native, &n);
    *rxBytes = n;
    return s;
}

FT_STATUS FT_GetStatus(FT_HANDLE handle, std::uint32_t* rxBytes, std::uint32_t* txBytes,
                       std::uint32_t* events) {
    const abi::Entries* lib = nullptr;
    abi::Handle native = nullptr;
    if (const FT_STATUS s = bind(handle, lib, native); s != FT_OK)
        return s;
    if (rxBytes == nullptr || txBytes == nullptr || events == nullptr)
        return FT_INVALID_PARAMETER;
    DWORD rx = 0;
    DWORD tx = 0;
    DWORD ev = 0;
    const FT_STATUS s = lib->getStatus(native, &rx, &tx, &ev);
    *rxBytes = rx;
    *txBytes = tx;
    *events = ev;
    return s;
}

FT_STATUS FT_Purge(FT_HANDLE handle, std::uint32_t mask) {
    return forward(handle, &abi::Entries::purge, mask);
}

FT_STATUS FT_ResetDevice(FT_HANDLE handle) {
    return forward(handle, &abi::Entries::resetDevice);
}

FT_STATUS FT_SetBaudRate(FT_HANDLE handle, std::uint32_t baudRate) {
    return forward(handle, &abi::Entries::setBaudRate, baudRate);
}

FT_STATUS FT_SetBitMode(FT_HANDLE handle, std::uint8_t mask, std::uint8_t mode) {
    return forward(handle, &abi::Entries::setBitMode, mask, mode);
}

FT_STATUS FT_GetBitMode(FT_HANDLE handle, std::uint8_t* pins) {
    const abi::Entries* lib = nullptr;
    abi::Handle native = nullptr;
    if (const FT_STATUS s = bind(handle, lib, native); s != FT_OK)
        return s;
    if (pins == nullptr)
        return FT_INVALID_PARAMETER;
    UCHAR value = 0;
    const FT_STATUS s = lib->getBitMode(native, &value);
    *pins = value;
    return s;
}

FT_STATUS FT_SetUSBParameters(FT_HANDLE handle, std::uint32_t inTransferSize,
                              std::uint32_t outTransferSize) {
    return forward(handle, &abi::Entries::setUSBParameters, inTransferSize, outTransferSize);
}

FT_STATUS FT_SetChars(FT_HANDLE handle, std::uint8_t eventChar, std::uint8_t eventCharEnabled,
                      std::uint8_t errorChar, std::uint8_t errorCharEnabled) {
    return forward(handle, &abi::Entries::setChars, eventChar, eventCharEnabled, errorChar,
                   errorCharEnabled);
}

FT_STATUS FT_SetTimeouts(FT_HANDLE handle, std::uint32_t readTimeoutMs,
                         std::uint32_t writeTimeoutMs) {
    return forward(handle, &abi::Entries::setTimeouts, readTimeoutMs, writeTimeoutMs);
}

FT_STATUS FT_SetLatencyTimer(FT_HANDLE handle, std::uint8_t ms) {
    return forward(handle, &abi::Entries::setLatencyTimer, ms);
}

FT_STATUS FT_SetFlowControl(FT_HANDLE handle, std::uint16_t flowControl, std::uint8_t xon,
                            std::uint8_t xoff) {
    return forward(handle, &abi::Entries::setFlowControl, flowControl, xon, xoff);
}

FT_STATUS FT_SetBreakOff(FT_HANDLE handle) {
    return forward(handle, &abi::Entries::setBreakOff);
}

FT_STATUS FT_GetLibraryVersion(std::uint32_t* version) {
    const abi::Entries* lib = library();
    if (lib == nullptr)
        return FT_OTHER_ERROR;
    if (version == nullptr)
        return FT_INVALID_PARAMETER;
    DWORD v = 0;
    const FT_STATUS s = lib->getLibraryVersion(&v);
    *version = v;
    return s;
}

FT_STATUS FT_GetDriverVersion(FT_HANDLE handle, std::uint32_t* version) {
    const abi::Entries* lib = nullptr;
    abi::Handle native = nullptr;
    if (const FT_STATUS s = bind(handle, lib, native); s != FT_OK)
        return s;
    if (version == nullptr)
        return FT_INVALID_PARAMETER;
    DWORD v = 0;
    const FT_STATUS s = lib->getDriverVersion(native, &v);
    *version = v;
    return s;
}
