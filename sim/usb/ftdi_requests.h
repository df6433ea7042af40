#pragma once
// The control requests an FTDI chip answers on endpoint 0: the vendor requests of its serial
// engine (reset and purges, modem and flow control, baud rate, line properties, event and
// error characters, latency timer, bit mode, pin read, EEPROM read) and the standard
// requests a host needs to identify it (GET_DESCRIPTOR, GET_STATUS, GET_CONFIGURATION).
// Vendor requests name their channel in the low byte of wIndex (1 = A, 2 = B; 0 counts as A).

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

/// Modem-status bytes the chip puts at the head of every bulk IN packet (CTS, DSR; transmitter
/// empty), and answers the modem-status poll with.
inline constexpr std::uint8_t kModemStatus0 = 0x32;
inline constexpr std::uint8_t kModemStatus1 = 0x60;

/// Runs one control request on @p bridge at @p now. For an IN request up to setup.length
/// bytes are put in @p data. @return the bytes of the data stage, or LIBUSB_ERROR_PIPE when
/// the chip stalls the request (unknown, malformed, or an EEPROM write or erase, which this
/// chip refuses).
int control_request(Bridge& bridge, const ControlSetup& setup, std::uint8_t* data, Duration now,
                    const BenchOptions& options);

}  // namespace veld::sim::usb
