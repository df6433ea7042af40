#pragma once
// D2XX device-list records built from the USB devices libftdi1 finds. D2XX lists one record
// per channel, libftdi1 one entry per USB device; the expansion between the two is here,
// with the strings of a device that libusb may not open, and FT_CreateDeviceInfoList and
// FT_GetDeviceInfoList (device_list.cpp).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/d2xx/d2xx.h"
#include "platform/d2xx/libftdi/ftdi_port.h"

namespace veld::ftdi {

/// At most this many USB devices are listed, so at most four times as many records.
inline constexpr std::size_t kMaxUsbDevices = 32;

/// One record of the snapshot with what it takes to open it again.
struct ListedNode {
    FT_DEVICE_LIST_INFO_NODE info{};
    UsbDevice usb;      ///< the USB device it belongs to
    int interface = 0;  ///< kInterfaceAny, or kInterfaceA + channel
};

struct ChipInfo {
    std::uint32_t type;  ///< FT_DEVICE_*
    int channels;        ///< 1, 2 or 4
    bool high_speed;     ///< a USB 2.0 high-speed chip
};

/// Chip family from bcdDevice, the test libftdi1 makes when it opens a device. (D2XX's
/// FT_DEVICE_* numbers differ from libftdi1's TYPE_* numbers.)
[[nodiscard]] ChipInfo chip_info(std::uint16_t bcd_device);

/// Our stand-in for the D2XX location word, which libusb has no equal of: the bus in bits
/// 20-27, the last four hub ports of the path as nibbles in bits 4-19 (a port above 15 reads
/// 15), the channel (1 = A, 0 for a single-channel chip) in bits 0-3. Never 0 for a listed
/// device, since libusb numbers buses from 1.
[[nodiscard]] std::uint32_t location_id(const UsbDevice& device, int interface);

/// Whether an open channel of ours is this record's channel (set by the caller).
struct OpenMark {
    bool open = false;
    FT_HANDLE handle = 0;
};

/// Tells whether channel @p interface of @p device is open through a handle of ours.
using OpenLookup = std::function<OpenMark(const UsbDevice& device, int interface)>;

/// Records for @p devices in their order (at most kMaxUsbDevices of them), a dual-channel
/// chip giving A then B and a quad chip A to D, the channel letter appended to the serial
/// (a 15-character serial then fills all 16 bytes with no NUL; a longer one is cut to 15
/// first). The description stays as the chip gives it: a letter there, as D2XX may add,
/// would hide the board from a search for its exact description (switch:
/// @p letter_on_description).
/// A device whose strings could not be read shows as D2XX shows a bridge open elsewhere:
/// the open flag, empty texts, LocId 0. libusb cannot tell that apart from a bridge we lack
/// the permission for; FT_Open on it still tries.
[[nodiscard]] std::vector<ListedNode> expand_devices(const std::vector<UsbDevice>& devices,
                                                     const OpenLookup& is_open,
                                                     bool letter_on_description = false);

// The product and serial strings of a USB device as Linux shows them in sysfs, readable by
// any user. libusb needs the device opened to read its string descriptors, which a device
// node without a udev rule refuses; sysfs still names the device, so that the board can be
// recognised and the user told why it cannot be opened.

/// The device's folder name under @p root: "<bus>-<port>[.<port>...]", as the kernel names
/// it, or empty when the device has no port path.
[[nodiscard]] std::string sysfs_name(const UsbDevice& device);

/// Reads "product" and "serial" of @p device under @p root into its description and serial,
/// each cut to kMaxUsbString characters at its first line break. @return true when the
/// product string was there (the serial may be missing, as for a chip without one).
bool read_sysfs_strings(const std::string& root, UsbDevice& device);

}  // namespace veld::ftdi
