// Open, close and port cycle of the bridge API over the FtdiDriver seam, the backend's
// run-long state behind the handles, and the version words of the library and driver.

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/d2xx/d2xx.h"
#include "platform/d2xx/libftdi/backend.h"
#include "platform/d2xx/libftdi/errors.h"

namespace veld::ftdi {

namespace {
std::uint32_t two_digits(int part) {
    const auto p = static_cast<std::uint32_t>(std::clamp(part, 0, 99));
    return (p / 10) << 4 | (p % 10);
}
}  // namespace

BackendState& backend() {
    static BackendState state;
    return state;
}

FtdiDriver& driver() {
    BackendState& s = backend();
    if (s.installed != nullptr)
        return *s.installed;
    if (!s.own_driver)
        s.own_driver = make_libftdi_driver();
    return *s.own_driver;
}

void install_driver(FtdiDriver* d) {
    backend().installed = d;
}

OpenDevice* enter(FT_HANDLE handle) {
    forget_library_error();
    return backend().open.find(handle);
}

OpenMark open_mark(std::uint8_t bus, std::uint8_t address, int interface) {
    OpenMark mark;
    backend().open.for_each([&](FT_HANDLE h, const OpenDevice& d) {
        if (d.bus == bus && d.address == address && d.interface == interface)
            mark = {true, h};
    });
    return mark;
}

std::uint32_t version_word(const VersionTriple& v) {
    return two_digits(v.major) << 16 | two_digits(v.minor) << 8 | two_digits(v.micro);
}

}  // namespace veld::ftdi

namespace ft = veld::ftdi;

FT_STATUS FT_Open(int deviceNumber, FT_HANDLE* pHandle) {
    ft::forget_library_error();
    if (pHandle == nullptr)
        return FT_INVALID_PARAMETER;
    // A failed open leaves the caller holding the not-open handle rather than whatever the
    // variable held before (the program puts a list record's handle field there first).
    *pHandle = FT_NOT_OPEN;
    auto& state = ft::backend();
    state.last_open_access_denied = false;
    if (deviceNumber < 0 || static_cast<std::size_t>(deviceNumber) >= state.snapshot.size()) {
        return FT_DEVICE_NOT_FOUND;
    }
    const ft::ListedNode& node = state.snapshot[static_cast<std::size_t>(deviceNumber)];
    // D2XX refuses a second open of an open channel; status 3 is what it is seen to give.
    if (ft::open_mark(node.usb.bus, node.usb.address, node.interface).open) {
        return FT_DEVICE_NOT_OPENED;
    }
    if (state.open.full())
        return FT_INSUFFICIENT_RESOURCES;
    auto device = std::make_unique<ft::OpenDevice>();
    const ft::OpResult r = ft::driver().open(node.usb, node.interface, device->port);
    if (r.code < 0) {
        state.last_open_access_denied = r.code == ft::kOpenAccessDenied;
        return ft::driver_status(r);
    }
    if (!device->port)
        return FT_OTHER_ERROR;
    device->bus = node.usb.bus;
    device->address = node.usb.address;
    device->interface = node.interface;
    device->info = node.info;
    const FT_HANDLE handle = state.open.insert(std::move(device));
    *pHandle = handle;
    return handle != FT_NOT_OPEN ? FT_OK : FT_INSUFFICIENT_RESOURCES;
}

const char* FT_LibraryProblem() {
    return nullptr;  // linked in: libftdi1 is there whenever the program runs
}

bool FT_LastOpenAccessDenied() {
    return ft::backend().last_open_access_denied;
}

FT_STATUS FT_GetDeviceInfo(FT_HANDLE handle, std::uint32_t* type, std::uint32_t* id,
                           char* serialNumber, char* description, void*) {
    ft::forget_library_error();
    const ft::OpenDevice* device = ft::enter(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    if (type == nullptr || id == nullptr || serialNumber == nullptr || description == nullptr)
        return FT_INVALID_PARAMETER;
    *type = device->info.Type;
    *id = device->info.ID;
    std::memcpy(serialNumber, device->info.SerialNumber, sizeof device->info.SerialNumber);
    std::memcpy(description, device->info.Description, sizeof device->info.Description);
    return FT_OK;
}

FT_STATUS FT_Close(FT_HANDLE handle) {
    ft::forget_library_error();
    std::unique_ptr<ft::OpenDevice> device = ft::backend().open.erase(handle);
    if (!device)
        return FT_INVALID_HANDLE;
    // The handle is gone whatever the close says: a bridge that cannot release its
    // interface (unplugged) is still closed for us.
    return ft::port_status(ft::FtdiOp::Close, device->port->close(), *device->port);
}

FT_STATUS FT_CyclePort(FT_HANDLE handle) {
    ft::OpenDevice* device = ft::enter(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    // Linux gives no port-power switch; a USB port reset (libusb_reset_device) makes the
    // bridge start over as after a replug. The bytes waiting are gone with it, and the
    // handle should be closed afterwards, as with D2XX.
    device->rx.clear();
    return ft::port_status(ft::FtdiOp::CyclePort, device->port->cycle_port(), *device->port);
}

FT_STATUS FT_GetLibraryVersion(std::uint32_t* version) {
    ft::forget_library_error();
    if (version == nullptr)
        return FT_INVALID_PARAMETER;
    *version = ft::version_word(ft::driver().library_version());
    return FT_OK;
}

FT_STATUS FT_GetDriverVersion(FT_HANDLE handle, std::uint32_t* version) {
    if (ft::enter(handle) == nullptr)
        return FT_INVALID_HANDLE;
    if (version == nullptr)
        return FT_INVALID_PARAMETER;
    // No kernel driver stands between libftdi1 and the chip on Linux: the driver is libusb,
    // so its version is the one reported.
    *version = ft::version_word(ft::driver().usb_version());
    return FT_OK;
}
