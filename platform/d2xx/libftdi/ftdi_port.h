#pragma once
// The seam under the D2XX logic: one open bridge channel (FtdiPort) and the USB side that
// lists and opens them (FtdiDriver). libftdi_driver.cpp is the only implementation that
// calls libftdi1 and libusb; tests put a scripted fake in its place. Every int result is the
// libftdi1 (or libusb) result of the call named in the comment, unchanged, so that the one
// status table (errors.h) sees what the library said.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/d2xx/libftdi/errors.h"

namespace veld::ftdi {

/// Channel numbers as libftdi1's enum ftdi_interface counts them: 0 is "any" (the one
/// channel of a single-channel chip), 1 to 4 are channels A to D.
inline constexpr int kInterfaceAny = 0;
inline constexpr int kInterfaceA = 1;

/// Longest USB string the driver keeps; longer strings are cut.
inline constexpr std::size_t kMaxUsbString = 127;

/// One FTDI USB device as the driver found it (a dual-channel chip is one device).
struct UsbDevice {
    std::uint16_t vid = 0;                ///< idVendor
    std::uint16_t pid = 0;                ///< idProduct
    std::uint16_t bcd_device = 0;         ///< bcdDevice, which tells the chip family
    std::uint8_t bus = 0;                 ///< libusb bus number
    std::uint8_t address = 0;             ///< libusb device address on that bus
    std::array<std::uint8_t, 7> ports{};  ///< hub port path from the root, port_count used
    std::uint8_t port_count = 0;
    bool strings_read = false;  ///< false: the string descriptors could not be read
    /// libusb may not open the device (its node's permissions): the strings, if read, came
    /// from sysfs, which anyone may read.
    bool access_denied = false;
    std::string description;  ///< iProduct, at most kMaxUsbString characters
    std::string serial;       ///< iSerialNumber, at most kMaxUsbString characters
};

struct VersionTriple {
    int major = 0;
    int minor = 0;
    int micro = 0;
};

/// Line settings as libftdi1's enums number them (8 data bits, 1 stop bit, no parity are
/// 8, 0, 0).
struct LineSettings {
    int bits = 8;
    int stop_bits = 0;
    int parity = 0;
};

class FtdiPort {
  public:
    virtual ~FtdiPort() = default;
    /// ftdi_read_data: bytes read (0 is common: a USB read that brought only the two status
    /// bytes), or < 0.
    [[nodiscard]] virtual int read_data(std::uint8_t* buffer, int size) = 0;
    /// Bytes that libftdi1 keeps from its last USB read (ftdi_context::readbuffer_remaining):
    /// a read for that many or fewer is served from them, without a transfer.
    [[nodiscard]] virtual int buffered() const = 0;
    /// ftdi_write_data: bytes written, or < 0.
    [[nodiscard]] virtual int write_data(const std::uint8_t* buffer, int size) = 0;
    /// ftdi_set_baudrate
    [[nodiscard]] virtual int set_baudrate(int baud) = 0;
    /// ftdi_set_bitmode
    [[nodiscard]] virtual int set_bitmode(std::uint8_t mask, std::uint8_t mode) = 0;
    /// ftdi_read_pins
    [[nodiscard]] virtual int read_pins(std::uint8_t* pins) = 0;
    /// ftdi_set_latency_timer
    [[nodiscard]] virtual int set_latency_timer(std::uint8_t ms) = 0;
    /// ftdi_tciflush: the chip's receive buffer and libftdi1's own
    [[nodiscard]] virtual int tciflush() = 0;
    /// ftdi_tcoflush: the chip's transmit buffer
    [[nodiscard]] virtual int tcoflush() = 0;
    /// ftdi_tcioflush: both
    [[nodiscard]] virtual int tcioflush() = 0;
    /// ftdi_usb_reset (SIO reset)
    [[nodiscard]] virtual int usb_reset() = 0;
    /// libusb_reset_device
    [[nodiscard]] virtual int cycle_port() = 0;
    [[nodiscard]] virtual int set_event_char(std::uint8_t ch, std::uint8_t enable) = 0;
    [[nodiscard]] virtual int set_error_char(std::uint8_t ch, std::uint8_t enable) = 0;
    /// flow is one of the SIO_*_HS values
    [[nodiscard]] virtual int setflowctrl(int flow) = 0;
    [[nodiscard]] virtual int setflowctrl_xonxoff(std::uint8_t xon, std::uint8_t xoff) = 0;
    [[nodiscard]] virtual int set_line_property2(const LineSettings& line, bool break_on) = 0;
    /// The IN endpoint's max packet size, as libftdi1 read it from the descriptors at the open
    /// (ftdi_context::max_packet_size): 512 on a high-speed chip, 64 on a full-speed one.
    [[nodiscard]] virtual unsigned max_packet_size() const = 0;
    [[nodiscard]] virtual int set_read_chunksize(unsigned size) = 0;
    [[nodiscard]] virtual int set_write_chunksize(unsigned size) = 0;
    /// Sets the context's usb_read_timeout and usb_write_timeout fields (ms per transfer).
    virtual void set_usb_timeouts(int read_ms, int write_ms) = 0;
    /// ftdi_usb_close; the port is unusable afterwards.
    [[nodiscard]] virtual int close() = 0;
    /// The library's own words for call @p op's failure with @p code: libftdi1's error text
    /// of the call, and libusb's name of the code where the call hands libusb's codes on.
    [[nodiscard]] virtual std::string error_text(FtdiOp op, int code) const = 0;
};

class FtdiDriver {
  public:
    virtual ~FtdiDriver() = default;
    /// Lists the attached FTDI devices into @p out (cleared first, at most @p max_devices).
    /// @return code >= 0 (the number listed) or the failing call and its result.
    [[nodiscard]] virtual OpResult enumerate(std::vector<UsbDevice>& out,
                                             std::size_t max_devices) = 0;
    /// Opens channel @p interface of @p device, found again by its bus and address.
    /// @param[out] port the open channel on success.
    [[nodiscard]] virtual OpResult open(const UsbDevice& device, int interface,
                                        std::unique_ptr<FtdiPort>& port) = 0;
    /// ftdi_get_library_version
    [[nodiscard]] virtual VersionTriple library_version() = 0;
    /// libusb_get_version
    [[nodiscard]] virtual VersionTriple usb_version() = 0;
    /// The library's own words for the last listing or open that failed ("" for none).
    [[nodiscard]] virtual std::string error_text() const = 0;
};

}  // namespace veld::ftdi
