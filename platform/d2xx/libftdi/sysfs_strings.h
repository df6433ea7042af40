#pragma once
// The product and serial strings of a USB device as Linux shows them in sysfs, readable by
// any user. libusb needs the device opened to read its string descriptors, which a device
// node without a udev rule refuses; sysfs still names the device, so that the board can be
// recognised and the user told why it cannot be opened.

#include <string>

#include "platform/d2xx/libftdi/ftdi_port.h"

namespace veld::ftdi {

/// The device's folder name under @p root: "<bus>-<port>[.<port>...]", as the kernel names
/// it, or empty when the device has no port path.
[[nodiscard]] std::string sysfs_name(const UsbDevice& device);

/// Reads "product" and "serial" of @p device under @p root into its description and serial,
/// each cut to kMaxUsbString characters at its first line break. @return true when the
/// product string was there (the serial may be missing, as for a chip without one).
bool read_sysfs_strings(const std::string& root, UsbDevice& device);

}  // namespace veld::ftdi
