/*
 * Turns the driver's one-entry-per-USB-device list into D2XX's one-record-per-channel list and
 * serves the two D2XX list calls. FT_CreateDeviceInfoList has the driver enumerate, expands each
 * device through chip_info into channel records carrying flags, a location word and fixed-size
 * strings, and stores them as the backend's snapshot. FT_GetDeviceInfoList only copies from that
 * snapshot, so it shows what the last create call found. The sysfs helpers fill in a device's
 * strings from the kernel's folders when libusb cannot open it.
 */
#include "platform/d2xx/libftdi/device_list.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string_view>

#include "platform/d2xx/libftdi/backend.h"
#include "platform/d2xx/libftdi/errors.h"

namespace veld::ftdi {

namespace {

// Copies @p text into a fixed field: NUL-terminated when shorter than the field, filling it
// with no NUL when exactly as long, cut to the field when longer.
template <std::size_t N>
void copy_field(char (&field)[N], std::string_view text) {
    // Zeroing first leaves NUL padding after a short text; the copy is capped at N, so a longer
    // text never overruns the field.
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N));
}

// One line of a sysfs attribute, bounded: a file that is not what it should be cannot make
// us read more than a USB string holds.
bool read_attribute(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // One byte past the limit is read, so an attribute longer than a USB string is still caught
    // and cut below.
    std::string text(kMaxUsbString + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    // sysfs attributes end in a newline, which must not become part of the string.
    const std::size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos)
        text.resize(end);
    if (text.size() > kMaxUsbString)
        text.resize(kMaxUsbString);
    out = text;
    return true;
}

}  // namespace

ChipInfo chip_info(std::uint16_t bcd_device) {
    switch (bcd_device) {
        case 0x0200:
            return {FT_DEVICE_AM, 1, false};
        case 0x0400:
            return {FT_DEVICE_BM, 1, false};
        case 0x0500:
            return {FT_DEVICE_2232C, 2, false};
        case 0x0600:
            return {FT_DEVICE_232R, 1, false};
        case 0x0700:
            return {FT_DEVICE_2232H, 2, true};
        case 0x0800:
            return {FT_DEVICE_4232H, 4, true};
        case 0x0900:
            return {FT_DEVICE_232H, 1, true};
        case 0x1000:
            return {FT_DEVICE_X_SERIES, 1, false};
        default:
            return {FT_DEVICE_UNKNOWN, 1, false};
    }
}

std::uint32_t location_id(const UsbDevice& device, int interface) {
    std::uint32_t ports = 0;
    // The count is capped at the array size, so a port_count above seven cannot index past the
    // ports array.
    const std::size_t count = std::min<std::size_t>(device.port_count, device.ports.size());
    // Only four nibbles fit in bits 4-19, so the ports nearest the device are kept. Example: bus
    // 1, ports 1.4.2, interface 2 gives 0x100000 | 0x1420 | 2 = 0x101422.
    const std::size_t first = count > 4 ? count - 4 : 0;
    for (std::size_t i = first; i < count; ++i) {
        ports = (ports << 4) | std::min<std::uint32_t>(device.ports[i], 15);
    }
    const auto channel = static_cast<std::uint32_t>(std::clamp(interface, 0, 15));
    return static_cast<std::uint32_t>(device.bus) << 20 | ports << 4 | channel;
}

std::vector<ListedNode> expand_devices(const std::vector<UsbDevice>& devices,
                                       const OpenLookup& is_open, bool letter_on_description) {
    std::vector<ListedNode> nodes;
    for (std::size_t d = 0; d < devices.size() && d < kMaxUsbDevices; ++d) {
        const UsbDevice& dev = devices[d];
        const ChipInfo chip = chip_info(dev.bcd_device);
        for (int c = 0; c < chip.channels; ++c) {
            ListedNode node;
            node.usb = dev;
            // A single-channel chip is opened as "any" (0); channels of multi-channel chips run
            // from A (1) up to D (4).
            node.interface = chip.channels == 1 ? kInterfaceAny : kInterfaceA + c;
            FT_DEVICE_LIST_INFO_NODE& info = node.info;
            info.Type = chip.type;
            info.ID = static_cast<std::uint32_t>(dev.vid) << 16 | dev.pid;
            info.Flags = chip.high_speed ? FT_FLAGS_HISPEED : 0;
            // Without a lookup, every record reads as not open.
            const OpenMark mark = is_open ? is_open(dev, node.interface) : OpenMark{};
            if (mark.open) {
                info.Flags |= FT_FLAGS_OPENED;
                info.ftHandle = mark.handle;
            }
            // The record keeps the zeroed LocId and empty strings from its value-initialised info
            // and is listed as open.
            if (!dev.strings_read) {
                info.Flags |= FT_FLAGS_OPENED;
                nodes.push_back(node);
                continue;
            }
            // As FTDI's driver lists it: no location for a device open when the list is taken.
            info.LocId = mark.open ? 0u : location_id(dev, node.interface);
            std::string serial = dev.serial;
            std::string description = dev.description;
            if (chip.channels > 1) {
                const char letter = static_cast<char>('A' + c);
                // The serial is cut to one less than the field, then the letter is appended, so a
                // 15-character serial fills the field exactly with no NUL.
                serial = serial.substr(0, sizeof info.SerialNumber - 1) + letter;
                if (letter_on_description) {
                    // Three bytes are held back for the space, the letter and the terminating NUL.
                    description = description.substr(0, sizeof info.Description - 3) + ' ' + letter;
                }
            }
            copy_field(info.SerialNumber, serial);
            // The description keeps its NUL: D2XX gives it as a C string.
            copy_field(info.Description,
                       std::string_view(description).substr(0, sizeof info.Description - 1));
            nodes.push_back(node);
        }
    }
    return nodes;
}

std::string sysfs_name(const UsbDevice& device) {
    // Without a port path there is no folder name, and read_sysfs_strings then reports failure.
    if (device.port_count == 0)
        return {};
    std::string name = std::to_string(device.bus) + "-";
    const std::size_t count = std::min<std::size_t>(device.port_count, device.ports.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            name += '.';
        // Example: bus 1 with ports 1, 4, 2 gives "1-1.4.2".
        name += std::to_string(device.ports[i]);
    }
    return name;
}

bool read_sysfs_strings(const std::string& root, UsbDevice& device) {
    const std::string name = sysfs_name(device);
    if (name.empty() || root.empty())
        return false;
    const std::string folder = root + "/" + name + "/";
    std::string product;
    if (!read_attribute(folder + "product", product))
        return false;
    std::string serial;
    static_cast<void>(read_attribute(folder + "serial", serial));  // a chip may have none
    // The device is changed only after the product string was read, so a failure leaves its
    // strings as they were.
    device.description = product;
    device.serial = serial;
    return true;
}

}  // namespace veld::ftdi

namespace ft = veld::ftdi;

FT_STATUS FT_CreateDeviceInfoList(std::uint32_t* numDevs) {
    // Cleared on entry, so after this call FT_LastLibraryError holds only this call's failure
    // text.
    ft::forget_library_error();
    if (numDevs == nullptr)
        return FT_INVALID_PARAMETER;
    auto& state = ft::backend();
    // Cleared before the enumeration, so a failed enumeration leaves an empty list and a count of
    // 0.
    state.snapshot.clear();
    *numDevs = 0;
    std::vector<ft::UsbDevice> devices;
    const ft::OpResult r = ft::driver().enumerate(devices, ft::kMaxUsbDevices);
    if (r.code < 0)
        return ft::driver_status(r);
    // The channel letter stays off the description here (the default).
    state.snapshot = ft::expand_devices(devices, [](const ft::UsbDevice& d, int interface) {
        return ft::open_mark(d.bus, d.address, interface);
    });
    *numDevs = static_cast<std::uint32_t>(state.snapshot.size());
    return FT_OK;
}

FT_STATUS FT_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE* dest, std::uint32_t* numDevs) {
    ft::forget_library_error();
    if (dest == nullptr || numDevs == nullptr)
        return FT_INVALID_PARAMETER;
    const auto& snapshot = ft::backend().snapshot;
    std::uint32_t n = 0;
    // The caller's count goes in as the room in @p dest and comes back as the number copied; with
    // no snapshot taken yet it comes back as 0.
    for (; n < *numDevs && n < snapshot.size(); ++n)
        dest[n] = snapshot[n].info;
    *numDevs = n;
    return FT_OK;
}
