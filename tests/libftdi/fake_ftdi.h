#pragma once
// A scripted stand-in for libftdi1 under the backend's seam. Ports record what they were
// asked and answer reads from a script; the driver lists a configurable bench.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/d2xx/libftdi/ftdi_port.h"

namespace veld::ftdi::testing {

/// One answer of read_data: bytes, or a negative code; @p cost is the virtual time the USB
/// read takes (a real one waits up to a latency period).
struct ReadStep {
    std::vector<std::uint8_t> bytes;
    int code = 0;
    Duration cost{};
    bool started = false;  ///< partly taken: the rest is in libftdi1's buffer
};

/// What a port was asked, and what it answers; owned by the driver so it outlives the port.
struct PortScript {
    std::deque<ReadStep> reads;  ///< answered in order; when empty: 0 bytes after idle_cost
    Duration idle_cost = std::chrono::milliseconds(2);
    bool unplugged = false;  ///< every call fails as a dead link does
    int close_result = 0;
    int write_result = -2;  ///< < -1: accept everything; else returned as is
    std::uint8_t pins = 0;
    unsigned max_packet = 512;                   ///< the IN endpoint's, as read at the open
    std::string words = "fake libftdi1 failed";  ///< what the library says of a failure

    int read_calls = 0;
    std::vector<std::uint8_t> written;
    int baud = 0;
    int bitmode_mask = -1, bitmode_mode = -1;
    int latency = -1;
    int tciflush = 0, tcoflush = 0, tcioflush = 0, usb_reset = 0, cycles = 0;
    int event_char = -1, event_enable = -1, error_char = -1, error_enable = -1;
    int flow = -1, xon = -1, xoff = -1;
    int line_bits = -1, line_stop = -1, line_parity = -1, line_break = -1;
    int read_chunk = -1, write_chunk = -1;
    int usb_read_timeout = -1, usb_write_timeout = -1;
    bool closed = false;
    bool destroyed = false;

    /// Calls of any kind after the open; a refused handle must leave this at 0.
    int calls = 0;
};

class FakePort final : public FtdiPort {
  public:
    explicit FakePort(PortScript& s) : s_(s) {}
    ~FakePort() override { s_.destroyed = true; }
    int read_data(std::uint8_t* buffer, int size) override;
    int buffered() const override;
    int write_data(const std::uint8_t* buffer, int size) override;
    int set_baudrate(int baud) override;
    int set_bitmode(std::uint8_t mask, std::uint8_t mode) override;
    int read_pins(std::uint8_t* pins) override;
    int set_latency_timer(std::uint8_t ms) override;
    int tciflush() override;
    int tcoflush() override;
    int tcioflush() override;
    int usb_reset() override;
    int cycle_port() override;
    int set_event_char(std::uint8_t ch, std::uint8_t enable) override;
    int set_error_char(std::uint8_t ch, std::uint8_t enable) override;
    int setflowctrl(int flow) override;
    int setflowctrl_xonxoff(std::uint8_t xon, std::uint8_t xoff) override;
    int set_line_property2(const LineSettings& line, bool break_on) override;
    unsigned max_packet_size() const override { return s_.max_packet; }
    int set_read_chunksize(unsigned size) override;
    int set_write_chunksize(unsigned size) override;
    void set_usb_timeouts(int read_ms, int write_ms) override;
    int close() override;
    std::string error_text(FtdiOp op, int code) const override;

  private:
    /// Counts the call; @return the failure code for a dead link, else 0.
    int touch(int dead_code);
    PortScript& s_;
};

struct OpenCall {
    std::uint8_t bus;
    std::uint8_t address;
    int interface;
};

class FakeDriver final : public FtdiDriver {
  public:
    std::vector<UsbDevice> devices;
    OpResult enumerate_result{FtdiOp::Enumerate, 0};  ///< a negative code fails the listing
    int open_result = 0;                              ///< a negative code fails FT_Open
    VersionTriple library{1, 5, 0};
    VersionTriple usb{1, 0, 26};
    std::vector<OpenCall> opens;
    std::deque<std::unique_ptr<PortScript>> scripts;  ///< one per successful open, in order

    OpResult enumerate(std::vector<UsbDevice>& out, std::size_t max_devices) override;
    OpResult open(const UsbDevice& device, int interface, std::unique_ptr<FtdiPort>& port) override;
    VersionTriple library_version() override { return library; }
    VersionTriple usb_version() override { return usb; }
    std::string error_text() const override { return words; }
    std::string words;  ///< what the library says of a failed listing or open

    /// The script of the @p n-th successful open.
    PortScript& script(std::size_t n = 0) { return *scripts.at(n); }
};

/// A listed USB device. @param bcd 0x0900 FT232H, 0x0700 FT2232H.
UsbDevice usb_device(std::uint8_t address, std::uint16_t bcd, const char* description,
                     const char* serial);

}  // namespace veld::ftdi::testing
