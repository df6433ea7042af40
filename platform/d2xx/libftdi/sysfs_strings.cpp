#include "platform/d2xx/libftdi/sysfs_strings.h"

#include <algorithm>
#include <fstream>

namespace veld::ftdi {

namespace {

// One line of a sysfs attribute, bounded: a file that is not what it should be cannot make
// us read more than a USB string holds.
bool read_attribute(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string text(kMaxUsbString + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    const std::size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos)
        text.resize(end);
    if (text.size() > kMaxUsbString)
        text.resize(kMaxUsbString);
    out = text;
    return true;
}

}  // namespace

std::string sysfs_name(const UsbDevice& device) {
    if (device.port_count == 0)
        return {};
    std::string name = std::to_string(device.bus) + "-";
    const std::size_t count = std::min<std::size_t>(device.port_count, device.ports.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            name += '.';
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
    device.description = product;
    device.serial = serial;
    return true;
}

}  // namespace veld::ftdi
