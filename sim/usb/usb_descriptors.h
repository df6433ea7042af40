#pragma once
// What a bridge of the bench looks like on the USB bus: FTDI's IDs, bcdDevice by chip family,
// one vendor-specific interface per MPSSE channel with a bulk OUT and a bulk IN endpoint of
// 512 bytes (high speed), and the manufacturer, product and serial strings. The product
// string is the bridge's description; D2XX adds the channel letter to the serial itself.

#include <libusb.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/bench.h"

namespace veld::sim::usb {

inline constexpr std::uint16_t kFtdiVendor = 0x0403;
inline constexpr std::uint16_t kProduct232H = 0x6014;
inline constexpr std::uint16_t kProduct2232H = 0x6010;
inline constexpr std::uint16_t kBcd232H = 0x0900;
inline constexpr std::uint16_t kBcd2232H = 0x0700;
/// Bulk endpoints of a high-speed chip carry packets of this size.
inline constexpr std::size_t kHighSpeedPacket = 512;

inline constexpr std::uint8_t kStringLanguages = 0;
inline constexpr std::uint8_t kStringManufacturer = 1;
inline constexpr std::uint8_t kStringProduct = 2;
inline constexpr std::uint8_t kStringSerial = 3;
/// US English, the one language the strings come in.
inline constexpr std::uint16_t kLanguageEnglishUs = 0x0409;
inline constexpr const char* kManufacturer = "FTDI";

/// Endpoint addresses of channel @p channel (0 = A): bulk OUT 0x02, 0x04 and bulk IN 0x81,
/// 0x83, as the chips number them.
[[nodiscard]] constexpr std::uint8_t out_endpoint(std::size_t channel) {
    return static_cast<std::uint8_t>(0x02 + 2 * channel);
}
[[nodiscard]] constexpr std::uint8_t in_endpoint(std::size_t channel) {
    return static_cast<std::uint8_t>(0x81 + 2 * channel);
}

[[nodiscard]] libusb_device_descriptor device_descriptor(const BridgeSpec& spec);

/// The configuration as libusb hands it out, in one block that
/// free_config_descriptor() releases.
[[nodiscard]] libusb_config_descriptor* new_config_descriptor(const BridgeSpec& spec);
void free_config_descriptor(libusb_config_descriptor* config);

/// The configuration descriptor as it travels on the bus (configuration, interfaces,
/// endpoints), for GET_DESCRIPTOR.
[[nodiscard]] std::vector<std::uint8_t> config_descriptor_bytes(const BridgeSpec& spec);
/// The device descriptor as it travels on the bus.
[[nodiscard]] std::vector<std::uint8_t> device_descriptor_bytes(const BridgeSpec& spec);
/// Descriptor type of the device qualifier (USB 2.0, 9.6.2), which libusb's header does not name.
inline constexpr std::uint8_t kDeviceQualifierType = 0x06;
/// The device qualifier a high-speed device gives: how it would look at the other speed
/// (the same class, packet size of endpoint 0 and one configuration).
[[nodiscard]] std::vector<std::uint8_t> device_qualifier_bytes(const BridgeSpec& spec);
/// Words of the chip's configuration EEPROM (a 93C56: 128 words).
inline constexpr std::size_t kEepromWords = 128;

/// The image an FTDI-programmed chip of @p spec's type carries, as the chip presents it: the
/// vendor and product ids and bcdDevice of the device descriptor (words 1-3), bus power of
/// 100 mA, and the manufacturer, product and serial strings as string descriptors in the
/// string area from byte 0xA0, each named by its byte offset and length (bytes 0x0E-0x13);
/// the last word is the checksum. Strings that do not fit the area are cut.
[[nodiscard]] std::vector<std::uint16_t> eeprom_image(const BridgeSpec& spec);
/// The checksum the chip checks its EEPROM with, over every word but the last.
[[nodiscard]] std::uint16_t eeprom_checksum(const std::vector<std::uint16_t>& words);

/// String descriptor @p index (0: the language list) in UTF-16LE, or empty when there is no
/// such string.
[[nodiscard]] std::vector<std::uint8_t> string_descriptor(const BridgeSpec& spec,
                                                          std::uint8_t index);

}  // namespace veld::sim::usb
