#include "sim/usb/ftdi_requests.h"

#include <libusb.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "sim/usb/usb_descriptors.h"

namespace veld::sim::usb {

namespace {

constexpr std::uint16_t kBreakBit = 1u << 14;
/// An erased EEPROM word.
constexpr std::uint16_t kBlankEepromWord = 0xFFFF;
/// The baud-rate divisor's base clocks: 3 MHz, and on the H chips 12 MHz when bit 9 of wIndex
/// asks for it (the bit-bang modes' byte rate follows the baud rate, see bitbang.h).
constexpr std::uint32_t kBaudBase = 3'000'000;
constexpr std::uint32_t kBaudBaseH = 12'000'000;
constexpr std::uint16_t kHighClockBit = 0x0200;

/// The baud rate a divisor gives (FTDI's AN232B-05): 14 bits of whole divisor in wValue, and
/// eighths in a three-bit code (bits 14-15 of wValue, bit 8 of wIndex) that counts 0, 1/2,
/// 1/4, 1/8, 3/8, 5/8, 3/4, 7/8. Divisors 0 and 1 stand for the base clock and 2/3 of it.
std::uint32_t baud_of(std::uint16_t value, std::uint16_t index) {
    static constexpr std::uint32_t kEighths[8] = {0, 4, 2, 1, 3, 5, 6, 7};
    const std::uint32_t base = (index & kHighClockBit) != 0 ? kBaudBaseH : kBaudBase;
    const std::uint32_t whole = value & 0x3FFF;
    const std::uint32_t code = (value >> 14) | (((index >> 8) & 1u) << 2);
    const std::uint32_t eighths = whole * 8 + kEighths[code];
    if (eighths == 0)
        return base;
    if (eighths == 8)
        return base * 2 / 3;
    return static_cast<std::uint32_t>(std::uint64_t{base} * 8 / eighths);
}

constexpr int kStall = LIBUSB_ERROR_PIPE;
static_assert(kVendorRequestType == LIBUSB_REQUEST_TYPE_VENDOR);

/// The data stage of a request that answers the host. Sent as an OUT request, whose data
/// stage comes from the host, it stalls: the caller's buffer holds what it sends.
int give(const ControlSetup& s, std::uint8_t* data, const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty() || (s.request_type & LIBUSB_ENDPOINT_IN) == 0)
        return kStall;
    const std::size_t n = std::min<std::size_t>(s.length, bytes.size());
    if (n > 0 && data == nullptr)
        return kStall;
    if (n > 0)
        std::memcpy(data, bytes.data(), n);
    return static_cast<int>(n);
}

int standard_request(const BridgeSpec& spec, const ControlSetup& s, std::uint8_t* data) {
    if ((s.request_type & 0x80) == 0) {
        // SET_CONFIGURATION, SET_INTERFACE, CLEAR_FEATURE: the one setting there is.
        return 0;
    }
    switch (s.request) {
        case LIBUSB_REQUEST_GET_STATUS:
            return give(s, data, {0, 0});
        case LIBUSB_REQUEST_GET_CONFIGURATION:
            return give(s, data, {1});
        case LIBUSB_REQUEST_GET_DESCRIPTOR:
            switch (s.value >> 8) {
                case LIBUSB_DT_DEVICE:
                    return give(s, data, device_descriptor_bytes(spec));
                case LIBUSB_DT_CONFIG:
                    return give(s, data, config_descriptor_bytes(spec));
                case kDeviceQualifierType:
                    return give(s, data, device_qualifier_bytes(spec));
                case LIBUSB_DT_STRING:
                    return give(s, data,
                                string_descriptor(spec, static_cast<std::uint8_t>(s.value & 0xFF)));
                default:
                    return kStall;
            }
        default:
            return kStall;
    }
}

// The EEPROM requests: a read of the word at wIndex, a write of wValue there, an erase of
// every word (to 0xFFFF). The chip holds the image it was programmed with until then.
int eeprom_request(Bridge& bridge, const ControlSetup& s, std::uint8_t* data) {
    if (bridge.eeprom.empty())
        bridge.eeprom = eeprom_image(bridge.spec());
    const bool in = (s.request_type & LIBUSB_ENDPOINT_IN) != 0;
    switch (s.request) {
        case request::kReadEeprom: {
            if (s.index >= bridge.eeprom.size())
                return kStall;
            const std::uint16_t w = bridge.eeprom[s.index];
            return give(s, data,
                        {static_cast<std::uint8_t>(w & 0xFF), static_cast<std::uint8_t>(w >> 8)});
        }
        case request::kWriteEeprom:
            if (in || s.index >= bridge.eeprom.size())
                return kStall;
            bridge.eeprom[s.index] = s.value;
            return 0;
        case request::kEraseEeprom:
            if (in)
                return kStall;
            std::fill(bridge.eeprom.begin(), bridge.eeprom.end(), kBlankEepromWord);
            return 0;
        default:
            return kStall;
    }
}

}  // namespace

Channel* vendor_channel(Bridge& bridge, const ControlSetup& s) {
    const unsigned port = s.index & 0xFF;
    const std::size_t channel = port == 0 ? 0 : port - 1;
    return channel < bridge.channel_count() ? &bridge.channel(channel) : nullptr;
}

int control_request(Bridge& bridge, const ControlSetup& s, std::uint8_t* data, Duration now,
                    const BenchOptions& /*options*/) {
    if ((s.request_type & kRequestTypeBits) == LIBUSB_REQUEST_TYPE_STANDARD)
        return standard_request(bridge.spec(), s, data);
    if (!is_vendor_request(s))
        return kStall;  // class requests: the chip has none
    if (s.request == request::kReadEeprom || s.request == request::kWriteEeprom ||
        s.request == request::kEraseEeprom) {
        return eeprom_request(bridge, s, data);
    }
    Channel* ch = vendor_channel(bridge, s);
    if (ch == nullptr)
        return kStall;
    HandleSettings& set = ch->settings;
    const auto low = static_cast<std::uint8_t>(s.value & 0xFF);
    const auto high = static_cast<std::uint8_t>(s.value >> 8);
    using namespace request;
    switch (s.request) {
        case kReset:
            if (s.value == kResetSio) {
                ch->reset_device();
            } else if (s.value == kFlushToHost) {
                // Room for answers again: the engine goes on with what waited.
                ch->purge_rx();
                ch->run_waiting(now);
            } else if (s.value == kFlushFromHost) {
                // What the engine has not begun goes; a command it holds half-received
                // stays, as on the chip.
                ch->purge_from_host();
            } else {
                return kStall;
            }
            return 0;
        case kModemControl:
            // wValue: DTR in bit 0 and RTS in bit 1, each changed only where its enable bit
            // (bit 8, bit 9) is set.
            ch->set_modem_lines(high & (kModemDtr | kModemRts), low, now);
            return 0;
        case kFlowControl:
            set.flow = static_cast<std::uint16_t>(s.index & 0xFF00);
            set.xon = low;
            set.xoff = high;
            return 0;
        case kBaudRate:
            set.baud = baud_of(s.value, s.index);
            return 0;
        case kLineProperties:
            set.break_on = (s.value & kBreakBit) != 0;
            return 0;
        case kPollModemStatus:
            return give(s, data, {kModemStatus0, kModemStatus1});
        case kEventChar:
            set.event_char = low;
            set.event_char_on = high != 0;
            return 0;
        case kErrorChar:
            set.error_char = low;
            set.error_char_on = high != 0;
            return 0;
        case kSetLatency:
            if (low == 0)
                return kStall;
            set.latency_ms = low;
            return 0;
        case kGetLatency:
            return give(s, data, {set.latency_ms});
        case kSetBitMode:
            ch->set_bit_mode(low, high, now);
            return 0;
        case kReadPins:
            return give(s, data, {ch->pins(now)});
        default:
            return kStall;
    }
}

}  // namespace veld::sim::usb
