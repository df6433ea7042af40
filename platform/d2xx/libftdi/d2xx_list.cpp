// Enumeration, open, close and port cycle of the bridge API over the FtdiDriver seam.

#include <utility>

#include "platform/d2xx/d2xx.h"
#include "platform/d2xx/libftdi/backend.h"
#include "platform/d2xx/libftdi/status_map.h"

namespace ft = veld::ftdi;

namespace {

// The open handle, if any, of channel @p interface of the device at @p bus / @p address.
// Matching by address means a bridge replugged since it was opened (it gets a new address)
// lists as free, as D2XX lists it.
ft::OpenMark open_mark(std::uint8_t bus, std::uint8_t address, int interface) {
    ft::OpenMark mark;
    ft::backend().open.for_each([&](FT_HANDLE h, const ft::OpenDevice& d) {
        if (d.bus == bus && d.address == address && d.interface == interface)
            mark = {true, h};
    });
    return mark;
}

}  // namespace

FT_STATUS FT_CreateDeviceInfoList(std::uint32_t* numDevs) {
    if (numDevs == nullptr)
        return FT_INVALID_PARAMETER;
    auto& state = ft::backend();
    state.snapshot.clear();
    *numDevs = 0;
    std::vector<ft::UsbDevice> devices;
    const ft::OpResult r = ft::driver().enumerate(devices, ft::kMaxUsbDevices);
    if (r.code < 0)
        return ft::map_status(r.op, r.code);
    state.snapshot = ft::expand_devices(devices, [](const ft::UsbDevice& d, int interface) {
        return open_mark(d.bus, d.address, interface);
    });
    *numDevs = static_cast<std::uint32_t>(state.snapshot.size());
    return FT_OK;
}

FT_STATUS FT_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE* dest, std::uint32_t* numDevs) {
    if (dest == nullptr || numDevs == nullptr)
        return FT_INVALID_PARAMETER;
    const auto& snapshot = ft::backend().snapshot;
    std::uint32_t n = 0;
    for (; n < *numDevs && n < snapshot.size(); ++n)
        dest[n] = snapshot[n].info;
    *numDevs = n;
    return FT_OK;
}

FT_STATUS FT_Open(int deviceNumber, FT_HANDLE* pHandle) {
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
    if (open_mark(node.usb.bus, node.usb.address, node.interface).open) {
        return FT_DEVICE_NOT_OPENED;
    }
    if (state.open.full())
        return FT_INSUFFICIENT_RESOURCES;
    auto device = std::make_unique<ft::OpenDevice>();
    const ft::OpResult r = ft::driver().open(node.usb, node.interface, device->port);
    if (r.code < 0) {
        state.last_open_access_denied = r.code == ft::kOpenAccessDenied;
        return ft::map_status(r.op, r.code);
    }
    if (!device->port)
        return FT_OTHER_ERROR;
    device->bus = node.usb.bus;
    device->address = node.usb.address;
    device->interface = node.interface;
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

FT_STATUS FT_Close(FT_HANDLE handle) {
    std::unique_ptr<ft::OpenDevice> device = ft::backend().open.erase(handle);
    if (!device)
        return FT_INVALID_HANDLE;
    // The handle is gone whatever the close says: a bridge that cannot release its
    // interface (unplugged) is still closed for us.
    return ft::map_status(ft::FtdiOp::Close, device->port->close());
}

FT_STATUS FT_CyclePort(FT_HANDLE handle) {
    ft::OpenDevice* device = ft::backend().open.find(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    // Linux gives no port-power switch; a USB port reset (libusb_reset_device) makes the
    // bridge start over as after a replug. The bytes waiting are gone with it, and the
    // handle should be closed afterwards, as with D2XX.
    device->rx.clear();
    return ft::map_status(ft::FtdiOp::CyclePort, device->port->cycle_port());
}
