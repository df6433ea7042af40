#include "sim/usb/usb_descriptors.h"

#include <memory>
#include <string>

namespace veld::sim::usb {

namespace {

constexpr std::size_t kMaxChannels = 2;
constexpr std::uint8_t kConfigurationValue = 1;
constexpr std::uint8_t kVendorClass = 0xFF;
/// Bus-powered, 90 mA (in 2 mA units), as the chips ship.
constexpr std::uint8_t kAttributesBusPowered = 0x80;
constexpr std::uint8_t kMaxPower = 45;

std::size_t channels(const BridgeSpec& spec) {
    return spec.type == FT_DEVICE_2232H ? 2 : 1;
}

/// The configuration, its interfaces and their endpoints in one allocation; the
/// configuration comes first so that its address is the block's.
struct ConfigBlock {
    libusb_config_descriptor config{};
    libusb_interface interfaces[kMaxChannels]{};
    libusb_interface_descriptor settings[kMaxChannels]{};
    libusb_endpoint_descriptor endpoints[kMaxChannels][2]{};
};

libusb_endpoint_descriptor endpoint(std::uint8_t address) {
    libusb_endpoint_descriptor e{};
    e.bLength = LIBUSB_DT_ENDPOINT_SIZE;
    e.bDescriptorType = LIBUSB_DT_ENDPOINT;
    e.bEndpointAddress = address;
    e.bmAttributes = LIBUSB_ENDPOINT_TRANSFER_TYPE_BULK;
    e.wMaxPacketSize = static_cast<std::uint16_t>(kHighSpeedPacket);
    return e;
}

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

}  // namespace

libusb_device_descriptor device_descriptor(const BridgeSpec& spec) {
    const bool dual = spec.type == FT_DEVICE_2232H;
    libusb_device_descriptor d{};
    d.bLength = LIBUSB_DT_DEVICE_SIZE;
    d.bDescriptorType = LIBUSB_DT_DEVICE;
    d.bcdUSB = 0x0200;
    d.bMaxPacketSize0 = 64;
    d.idVendor = kFtdiVendor;
    d.idProduct = dual ? kProduct2232H : kProduct232H;
    d.bcdDevice = dual ? kBcd2232H : kBcd232H;
    d.iManufacturer = kStringManufacturer;
    d.iProduct = kStringProduct;
    d.iSerialNumber = spec.serial.empty() ? 0 : kStringSerial;
    d.bNumConfigurations = 1;
    return d;
}

libusb_config_descriptor* new_config_descriptor(const BridgeSpec& spec) {
    auto block = std::make_unique<ConfigBlock>();
    const std::size_t n = channels(spec);
    libusb_config_descriptor& c = block->config;
    c.bLength = LIBUSB_DT_CONFIG_SIZE;
    c.bDescriptorType = LIBUSB_DT_CONFIG;
    c.wTotalLength = static_cast<std::uint16_t>(
        LIBUSB_DT_CONFIG_SIZE + n * (LIBUSB_DT_INTERFACE_SIZE + 2 * LIBUSB_DT_ENDPOINT_SIZE));
    c.bNumInterfaces = static_cast<std::uint8_t>(n);
    c.bConfigurationValue = kConfigurationValue;
    c.bmAttributes = kAttributesBusPowered;
    c.MaxPower = kMaxPower;
    c.interface = block->interfaces;
    for (std::size_t i = 0; i < n; ++i) {
        libusb_interface_descriptor& s = block->settings[i];
        s.bLength = LIBUSB_DT_INTERFACE_SIZE;
        s.bDescriptorType = LIBUSB_DT_INTERFACE;
        s.bInterfaceNumber = static_cast<std::uint8_t>(i);
        s.bNumEndpoints = 2;
        s.bInterfaceClass = kVendorClass;
        s.bInterfaceSubClass = kVendorClass;
        s.bInterfaceProtocol = kVendorClass;
        s.iInterface = kStringProduct;
        // IN first: libftdi1 takes the first endpoint's packet size as the chip's.
        block->endpoints[i][0] = endpoint(in_endpoint(i));
        block->endpoints[i][1] = endpoint(out_endpoint(i));
        s.endpoint = block->endpoints[i];
        block->interfaces[i].altsetting = &block->settings[i];
        block->interfaces[i].num_altsetting = 1;
    }
    return &block.release()->config;
}

void free_config_descriptor(libusb_config_descriptor* config) {
    // The configuration is the first member of its block (see new_config_descriptor).
    delete reinterpret_cast<ConfigBlock*>(config);
}

std::vector<std::uint8_t> device_descriptor_bytes(const BridgeSpec& spec) {
    const libusb_device_descriptor d = device_descriptor(spec);
    std::vector<std::uint8_t> out{d.bLength, d.bDescriptorType};
    put16(out, d.bcdUSB);
    out.insert(out.end(),
               {d.bDeviceClass, d.bDeviceSubClass, d.bDeviceProtocol, d.bMaxPacketSize0});
    put16(out, d.idVendor);
    put16(out, d.idProduct);
    put16(out, d.bcdDevice);
    out.insert(out.end(), {d.iManufacturer, d.iProduct, d.iSerialNumber, d.bNumConfigurations});
    return out;
}

std::vector<std::uint8_t> device_qualifier_bytes(const BridgeSpec& spec) {
    const libusb_device_descriptor d = device_descriptor(spec);
    std::vector<std::uint8_t> out{10, kDeviceQualifierType};
    put16(out, d.bcdUSB);
    out.insert(out.end(), {d.bDeviceClass, d.bDeviceSubClass, d.bDeviceProtocol, d.bMaxPacketSize0,
                           d.bNumConfigurations, 0});
    return out;
}

std::vector<std::uint8_t> config_descriptor_bytes(const BridgeSpec& spec) {
    libusb_config_descriptor* c = new_config_descriptor(spec);
    std::vector<std::uint8_t> out{c->bLength, c->bDescriptorType};
    put16(out, c->wTotalLength);
    out.insert(out.end(), {c->bNumInterfaces, c->bConfigurationValue, c->iConfiguration,
                           c->bmAttributes, c->MaxPower});
    for (int i = 0; i < c->bNumInterfaces; ++i) {
        const libusb_interface_descriptor& s = c->interface[i].altsetting[0];
        out.insert(out.end(), {s.bLength, s.bDescriptorType, s.bInterfaceNumber,
                               s.bAlternateSetting, s.bNumEndpoints, s.bInterfaceClass,
                               s.bInterfaceSubClass, s.bInterfaceProtocol, s.iInterface});
        for (int e = 0; e < s.bNumEndpoints; ++e) {
            const libusb_endpoint_descriptor& ep = s.endpoint[e];
            out.insert(out.end(),
                       {ep.bLength, ep.bDescriptorType, ep.bEndpointAddress, ep.bmAttributes});
            put16(out, ep.wMaxPacketSize);
            out.push_back(ep.bInterval);
        }
    }
    free_config_descriptor(c);
    return out;
}

std::uint16_t eeprom_checksum(const std::vector<std::uint16_t>& words) {
    std::uint16_t sum = 0xAAAA;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        sum = static_cast<std::uint16_t>(sum ^ words[i]);
        sum = static_cast<std::uint16_t>((sum << 1) | (sum >> 15));
    }
    return sum;
}

std::vector<std::uint16_t> eeprom_image(const BridgeSpec& spec) {
    constexpr std::size_t kStringArea = 0xA0;
    constexpr std::size_t kChecksumByte = 2 * (kEepromWords - 1);
    std::vector<std::uint8_t> bytes(2 * kEepromWords, 0);
    const libusb_device_descriptor d = device_descriptor(spec);
    const auto put16 = [&](std::size_t at, std::uint16_t v) {
        bytes[at] = static_cast<std::uint8_t>(v & 0xFF);
        bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    put16(0x02, d.idVendor);
    put16(0x04, d.idProduct);
    put16(0x06, d.bcdDevice);
    bytes[0x08] = 0x80;       // bus powered, no remote wake-up
    bytes[0x09] = kMaxPower;  // in units of 2 mA, as the configuration descriptor gives it
    bytes[0x0A] = 0x08;       // the serial number is used
    bytes[0x1E] = 0x56;       // a 93C56
    std::size_t at = kStringArea;
    const std::uint8_t indexes[] = {kStringManufacturer, kStringProduct, kStringSerial};
    for (std::size_t n = 0; n < 3; ++n) {
        std::vector<std::uint8_t> s = string_descriptor(spec, indexes[n]);
        // What does not fit before the checksum is cut, whole characters at a time.
        const std::size_t room = kChecksumByte - at;
        if (s.size() > room)
            s.resize(room & ~std::size_t{1});
        if (!s.empty())
            s[0] = static_cast<std::uint8_t>(s.size());
        bytes[0x0E + 2 * n] = static_cast<std::uint8_t>(at);
        bytes[0x0F + 2 * n] = static_cast<std::uint8_t>(s.size());
        std::copy(s.begin(), s.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        at += s.size();
    }
    std::vector<std::uint16_t> words(kEepromWords);
    for (std::size_t i = 0; i < kEepromWords; ++i)
        words[i] = static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    words.back() = eeprom_checksum(words);
    return words;
}

std::vector<std::uint8_t> string_descriptor(const BridgeSpec& spec, std::uint8_t index) {
    std::string text;
    switch (index) {
        case kStringLanguages:
            return {4, LIBUSB_DT_STRING, kLanguageEnglishUs & 0xFF, kLanguageEnglishUs >> 8};
        case kStringManufacturer:
            text = kManufacturer;
            break;
        case kStringProduct:
            text = spec.description;
            break;
        case kStringSerial:
            if (spec.serial.empty())
                return {};
            text = spec.serial;
            break;
        default:
            return {};
    }
    // A descriptor's length is one byte: at most 126 characters fit.
    if (text.size() > 126)
        text.resize(126);
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(2 + 2 * text.size()), LIBUSB_DT_STRING};
    for (const char ch : text) {
        out.push_back(static_cast<std::uint8_t>(ch));
        out.push_back(0);
    }
    return out;
}

}  // namespace veld::sim::usb
