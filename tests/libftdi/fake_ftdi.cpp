/*
 * Implements the scripted libftdi1 port and driver against PortScript records owned by FakeDriver.
 * Port operations go through touch, which counts the call and fails with that operation's code
 * once the script is unplugged or closed; they then store their arguments in the script. Reads
 * consume a queue of ReadSteps and advance the installed virtual clock by each step's cost.
 * FakeDriver::open logs every attempt and, on success, creates a script and a port bound to it. A
 * test can therefore inspect script(n) after the port itself has been destroyed.
 */
#include "tests/libftdi/fake_ftdi.h"

#include <libusb.h>

#include <algorithm>

namespace veld::ftdi::testing {

int FakePort::touch(int dead_code) {
    ++s_.calls;
    // A closed port fails like an unplugged one, so any call after close returns the dead-link
    // code, and the call is counted either way.
    return s_.unplugged || s_.closed ? dead_code : 0;
}

int FakePort::read_data(std::uint8_t* buffer, int size) {
    // read_calls is counted before touch, so failed reads are included.
    ++s_.read_calls;
    if (const int r = touch(LIBUSB_ERROR_NO_DEVICE); r < 0)
        return r;
    if (s_.reads.empty()) {
        clock().sleep_for(s_.idle_cost);
        return 0;
    }
    ReadStep& step = s_.reads.front();
    clock().sleep_for(step.cost);
    // A step's cost is charged once. For example, 10 bytes costing 5 ms, read with size 4, sleeps
    // 5 ms and returns 4; the next call returns the remaining 6 without sleeping.
    step.cost = Duration::zero();
    // A negative step is returned and consumed in one call.
    if (step.code < 0) {
        const int code = step.code;
        s_.reads.pop_front();
        return code;
    }
    // Like libftdi1, a read for fewer bytes than arrived keeps the rest for the next call.
    const auto n = std::min(step.bytes.size(), static_cast<std::size_t>(size));
    std::copy_n(step.bytes.begin(), n, buffer);
    step.bytes.erase(step.bytes.begin(), step.bytes.begin() + static_cast<std::ptrdiff_t>(n));
    step.started = true;
    if (step.bytes.empty())
        s_.reads.pop_front();
    return static_cast<int>(n);
}

int FakePort::buffered() const {
    // A step not yet started counts as not arrived; only the leftover of a partly read step is
    // reported as buffered.
    if (s_.reads.empty() || !s_.reads.front().started)
        return 0;
    return static_cast<int>(s_.reads.front().bytes.size());
}

int FakePort::write_data(const std::uint8_t* buffer, int size) {
    if (const int r = touch(-1); r < 0)
        return r;
    // Any write_result of -1 or above is returned without storing bytes. The default -2 appends
    // every byte and returns size.
    if (s_.write_result >= -1)
        return s_.write_result;
    s_.written.insert(s_.written.end(), buffer, buffer + size);
    return size;
}

int FakePort::set_baudrate(int baud) {
    if (const int r = touch(-2); r < 0)
        return r;
    s_.baud = baud;
    return 0;
}

int FakePort::set_bitmode(std::uint8_t mask, std::uint8_t mode) {
    if (const int r = touch(-1); r < 0)
        return r;
    s_.bitmode_mask = mask;
    s_.bitmode_mode = mode;
    return 0;
}

int FakePort::read_pins(std::uint8_t* pins) {
    if (const int r = touch(-1); r < 0)
        return r;
    *pins = s_.pins;
    return 0;
}

int FakePort::set_latency_timer(std::uint8_t ms) {
    if (const int r = touch(-2); r < 0)
        return r;
    s_.latency = ms;
    return 0;
}

int FakePort::tciflush() {
    if (const int r = touch(-1); r < 0)
        return r;
    ++s_.tciflush;
    return 0;
}

int FakePort::tcoflush() {
    if (const int r = touch(-1); r < 0)
        return r;
    ++s_.tcoflush;
    return 0;
}

int FakePort::tcioflush() {
    if (const int r = touch(-1); r < 0)
        return r;
    ++s_.tcioflush;
    return 0;
}

int FakePort::usb_reset() {
    if (const int r = touch(-1); r < 0)
        return r;
    ++s_.usb_reset;
    return 0;
}

int FakePort::cycle_port() {
    if (const int r = touch(LIBUSB_ERROR_NO_DEVICE); r < 0)
        return r;
    ++s_.cycles;
    return 0;
}

int FakePort::set_event_char(std::uint8_t ch, std::uint8_t enable) {
    if (const int r = touch(-1); r < 0)
        return r;
    s_.event_char = ch;
    s_.event_enable = enable;
    return 0;
}

int FakePort::set_error_char(std::uint8_t ch, std::uint8_t enable) {
    if (const int r = touch(-1); r < 0)
        return r;
    s_.error_char = ch;
    s_.error_enable = enable;
    return 0;
}

int FakePort::setflowctrl(int flow) {
    if (const int r = touch(-1); r < 0)
        return r;
    s_.flow = flow;
    return 0;
}

int FakePort::setflowctrl_xonxoff(std::uint8_t xon, std::uint8_t xoff) {
    if (const int r = touch(-1); r < 0)
        return r;
    s_.flow = 0x400;
    s_.xon = xon;
    s_.xoff = xoff;
    return 0;
}

int FakePort::set_line_property2(const LineSettings& line, bool break_on) {
    if (const int r = touch(-1); r < 0)
        return r;
    s_.line_bits = line.bits;
    s_.line_stop = line.stop_bits;
    s_.line_parity = line.parity;
    s_.line_break = break_on ? 1 : 0;
    return 0;
}

// The chunk-size and timeout setters count the call but skip touch, so they succeed on an
// unplugged or closed port.
int FakePort::set_read_chunksize(unsigned size) {
    ++s_.calls;
    s_.read_chunk = static_cast<int>(size);
    return 0;
}

int FakePort::set_write_chunksize(unsigned size) {
    ++s_.calls;
    s_.write_chunk = static_cast<int>(size);
    return 0;
}

void FakePort::set_usb_timeouts(int read_ms, int write_ms) {
    ++s_.calls;
    s_.usb_read_timeout = read_ms;
    s_.usb_write_timeout = write_ms;
}

int FakePort::close() {
    ++s_.calls;
    // closed is set whatever close_result holds, so every later call fails through touch.
    s_.closed = true;
    return s_.close_result;
}

std::string FakePort::error_text(FtdiOp op, int code) const {
    // The text joins the script's words with the operation number and the code.
    return s_.words + " (op " + std::to_string(static_cast<int>(op)) + ", " + std::to_string(code) +
           ")";
}

OpResult FakeDriver::enumerate(std::vector<UsbDevice>& out, std::size_t max_devices) {
    // The output is cleared first, so a failed listing leaves it empty. Devices past max_devices
    // are dropped, and the result's code is the number kept.
    out.clear();
    if (enumerate_result.code < 0)
        return enumerate_result;
    for (const UsbDevice& d : devices) {
        if (out.size() < max_devices)
            out.push_back(d);
    }
    return {FtdiOp::Enumerate, static_cast<int>(out.size())};
}

OpResult FakeDriver::open(const UsbDevice& device, int interface, std::unique_ptr<FtdiPort>& port) {
    // Every attempt is logged before open_result is checked. On failure no script is added and
    // port is left untouched.
    opens.push_back({device.bus, device.address, interface});
    if (open_result < 0)
        return {FtdiOp::Open, open_result};
    scripts.push_back(std::make_unique<PortScript>());
    port = std::make_unique<FakePort>(*scripts.back());
    return {FtdiOp::Open, 0};
}

UsbDevice usb_device(std::uint8_t address, std::uint16_t bcd, const char* description,
                     const char* serial) {
    UsbDevice d;
    d.vid = 0x0403;
    // Only bcd 0x0700 gets product id 0x6010; every other bcd gets 0x6014. Bus 1 and ports {1,
    // address} give each address a distinct location.
    d.pid = bcd == 0x0700 ? 0x6010 : 0x6014;
    d.bcd_device = bcd;
    d.bus = 1;
    d.address = address;
    d.ports = {1, address};
    d.port_count = 2;
    d.strings_read = true;
    d.description = description;
    d.serial = serial;
    return d;
}

}  // namespace veld::ftdi::testing
