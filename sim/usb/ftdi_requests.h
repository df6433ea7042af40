#pragma once
// The control requests an FTDI chip answers on endpoint 0: the vendor requests of its serial
// engine (reset and purges, modem and flow control, baud rate, line properties, event and
// error characters, latency timer, bit mode, pin read, EEPROM read, write and erase) and the
// standard requests a host needs to identify it (GET_DESCRIPTOR, GET_STATUS, GET_CONFIGURATION).
// Vendor requests name their channel in the low byte of wIndex (1 = A, 2 = B; 0 counts as A),
// but for the EEPROM's, which belong to the chip and take a word address there instead.

#include <cstdint>

#include "platform/clock/clock.h"
#include "sim/bench.h"

namespace veld::sim::usb {

/// The eight bytes of a SETUP packet.
struct ControlSetup {
    std::uint8_t request_type = 0;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;
};

/// Vendor request numbers of the FTDI serial engine.
namespace request {
inline constexpr std::uint8_t kReset = 0x00;  ///< wValue: 0 the SIO reset, 1 and 2 the purges
inline constexpr std::uint8_t kModemControl = 0x01;
inline constexpr std::uint8_t kFlowControl = 0x02;
inline constexpr std::uint8_t kBaudRate = 0x03;
inline constexpr std::uint8_t kLineProperties = 0x04;
inline constexpr std::uint8_t kPollModemStatus = 0x05;
inline constexpr std::uint8_t kEventChar = 0x06;
inline constexpr std::uint8_t kErrorChar = 0x07;
inline constexpr std::uint8_t kSetLatency = 0x09;
inline constexpr std::uint8_t kGetLatency = 0x0A;
inline constexpr std::uint8_t kSetBitMode = 0x0B;
inline constexpr std::uint8_t kReadPins = 0x0C;
inline constexpr std::uint8_t kReadEeprom = 0x90;   ///< wIndex: the word address
inline constexpr std::uint8_t kWriteEeprom = 0x91;  ///< wValue: the word, wIndex: its address
inline constexpr std::uint8_t kEraseEeprom = 0x92;
}  // namespace request

/// wValue of the reset request, named from the chip's side: 1 empties what the host sent and
/// the chip has not yet passed on, 2 empties what waits to go to the host.
inline constexpr std::uint16_t kResetSio = 0;
inline constexpr std::uint16_t kFlushFromHost = 1;
inline constexpr std::uint16_t kFlushToHost = 2;

/// Bits 6..5 of bmRequestType: standard (0), class, vendor or reserved.
inline constexpr std::uint8_t kRequestTypeBits = 0x60;
inline constexpr std::uint8_t kVendorRequestType = 0x40;

/// True for a request of the FTDI serial engine (vendor type).
inline bool is_vendor_request(const ControlSetup& setup) {
    return (setup.request_type & kRequestTypeBits) == kVendorRequestType;
}
/// The channel a vendor request names, or nullptr when @p bridge has no such channel.
Channel* vendor_channel(Bridge& bridge, const ControlSetup& setup);

/// Modem-status bytes the chip puts at the head of every bulk IN packet (CTS, DSR; transmitter
/// empty), and answers the modem-status poll with.
inline constexpr std::uint8_t kModemStatus0 = 0x32;
inline constexpr std::uint8_t kModemStatus1 = 0x60;

/// Runs one control request on @p bridge at @p now. For an IN request up to setup.length
/// bytes are put in @p data. @return the bytes of the data stage, or LIBUSB_ERROR_PIPE when
/// the chip stalls the request (unknown, malformed, an EEPROM word beyond the chip's).
int control_request(Bridge& bridge, const ControlSetup& setup, std::uint8_t* data, Duration now,
                    const BenchOptions& options);

}  // namespace veld::sim::usb
