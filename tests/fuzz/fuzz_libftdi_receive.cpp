// The receive path of the libftdi1 backend is outside input: whatever the bridge sends, in
// USB transfers of any length, split into packets that each begin with the chip's two modem
// status bytes, the bytes FT_Read hands out are the data bytes in the order they came,
// nothing lost, doubled or invented, and no count goes past its buffer.
//
// The input scripts both sides. The program side: FT_Read of any count, FT_GetQueueStatus,
// FT_GetStatus, FT_Purge, time passing. The bridge side: each USB bulk read that libftdi1's
// ftdi_read_data makes is answered from the input (a transfer of any length up to the one
// asked, a time-out or a failure). libusb_bulk_transfer is defined here, so Debian's libftdi1
// strips the status bytes and splits the packets as it does on a real bridge.
//
// One loss is libftdi1's own: when a transfer fails (a time-out included) after the same
// ftdi_read_data call has already copied bytes, the call returns only the error and the
// bytes' count is gone. A real bridge answers every read within its latency time, so this
// takes an unplug, after which the program purges and sets the bridge up again. From such a
// failure until the next purge or reset only the bounds are checked, not the bytes.
#include <dlfcn.h>
#include <ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/d2xx/d2xx.h"
#include "platform/d2xx/libftdi/backend.h"
#include "platform/d2xx/libftdi/ftdi_port.h"

namespace {

namespace ft = veld::ftdi;

/// Reads the fuzz input front to back; past its end every read is 0.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    std::uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | (u8() << 8)); }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

/// What the bridge has sent and the program has been given, for one run.
struct Run {
    Input* input = nullptr;
    ftdi_context* context = nullptr;
    unsigned packetSize = 64;
    std::deque<std::uint8_t> expected;  ///< data bytes sent, not yet handed out, in order
    bool inStep = true;        ///< expected is exact (no loss inside libftdi1 since the last purge)
    bool callHasData = false;  ///< the ftdi_read_data call under way has copied bytes
};
Run g_run;

/// Status bytes of a bridge with nothing to send (what the chip answers between data).
constexpr std::uint8_t kModemStatus[2] = {0x32, 0x60};

/// The data bytes of a transfer: every packet of packetSize bytes starts with two status
/// bytes, the last packet may be shorter.
void note_data_of(const std::uint8_t* transfer, int length) {
    const int packet = static_cast<int>(g_run.packetSize);
    for (int start = 0; start < length; start += packet) {
        const int end = std::min(start + packet, length);
        for (int i = start + 2; i < end; ++i)
            g_run.expected.push_back(transfer[i]);
    }
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "receive path: %s\n", what);
    std::abort();
}

/// The port of the backend over libftdi1, as the driver makes it, except that the context
/// was never opened on a real device: only the read path touches USB.
class FuzzPort final : public ft::FtdiPort {
  public:
    explicit FuzzPort(ftdi_context* f) : f_(f) {}
    FuzzPort(const FuzzPort&) = delete;
    FuzzPort& operator=(const FuzzPort&) = delete;
    ~FuzzPort() override {
        std::free(f_->readbuffer);
        delete f_;
        g_run.context = nullptr;
    }
    int read_data(std::uint8_t* buffer, int size) override {
        // Bytes left from an earlier transfer are copied before any new transfer is made.
        g_run.callHasData = f_->readbuffer_remaining > 0;
        return ftdi_read_data(f_, buffer, size);
    }
    int buffered() const override { return static_cast<int>(f_->readbuffer_remaining); }
    int write_data(const std::uint8_t*, int size) override { return size; }
    int set_baudrate(int) override { return 0; }
    int set_bitmode(std::uint8_t, std::uint8_t) override { return 0; }
    int read_pins(std::uint8_t* pins) override {
        *pins = 0;
        return 0;
    }
    int set_latency_timer(std::uint8_t) override { return 0; }
    // A receive purge or a reset empties libftdi1's own buffer too, as ftdi_tciflush does.
    int tciflush() override { return drop_received(); }
    int tcoflush() override { return 0; }
    int tcioflush() override { return drop_received(); }
    int usb_reset() override { return drop_received(); }
    int cycle_port() override { return 0; }
    int set_event_char(std::uint8_t, std::uint8_t) override { return 0; }
    int set_error_char(std::uint8_t, std::uint8_t) override { return 0; }
    int setflowctrl(int) override { return 0; }
    int setflowctrl_xonxoff(std::uint8_t, std::uint8_t) override { return 0; }
    int set_line_property2(const ft::LineSettings&, bool) override { return 0; }
    unsigned max_packet_size() const override { return f_->max_packet_size; }
    int set_read_chunksize(unsigned size) override {
        return ftdi_read_data_set_chunksize(f_, size);
    }
    int set_write_chunksize(unsigned) override { return 0; }
    void set_usb_timeouts(int read_ms, int write_ms) override {
        f_->usb_read_timeout = read_ms;
        f_->usb_write_timeout = write_ms;
    }
    int close() override { return 0; }
    std::string error_text(ft::FtdiOp, int) const override { return ftdi_get_error_string(f_); }

  private:
    int drop_received() {
        f_->readbuffer_offset = 0;
        f_->readbuffer_remaining = 0;
        g_run.expected.clear();
        g_run.inStep = true;
        return 0;
    }
    ftdi_context* f_;
};

class FuzzDriver final : public ft::FtdiDriver {
  public:
    ft::OpResult enumerate(std::vector<ft::UsbDevice>& out, std::size_t max_devices) override {
        out.clear();
        if (max_devices == 0)
            return {ft::FtdiOp::Enumerate, 0};
        ft::UsbDevice d;
        d.vid = 0x0403;
        d.pid = 0x6014;
        d.bcd_device = 0x0900;  // FT232H: 512-byte packets on a high-speed bus
        d.bus = 1;
        d.address = 2;
        d.strings_read = true;
        d.description = "VELD_5170-EV";
        d.serial = "FZ000001";
        out.push_back(d);
        return {ft::FtdiOp::Enumerate, 1};
    }
    ft::OpResult open(const ft::UsbDevice&, int, std::unique_ptr<ft::FtdiPort>& port) override {
        auto* f = new ftdi_context{};
        // Never dereferenced: libusb_bulk_transfer below is the only user of the handle.
        static int usbDevice = 0;
        f->usb_dev = reinterpret_cast<libusb_device_handle*>(&usbDevice);
        f->max_packet_size = g_run.packetSize;
        f->out_ep = 0x81;
        f->usb_read_timeout = 5000;
        f->readbuffer_chunksize = 4096;
        f->readbuffer = static_cast<unsigned char*>(std::malloc(f->readbuffer_chunksize));
        g_run.context = f;
        port = std::make_unique<FuzzPort>(f);
        return {ft::FtdiOp::Open, 0};
    }
    ft::VersionTriple library_version() override { return {1, 5, 0}; }
    ft::VersionTriple usb_version() override { return {1, 0, 26}; }
    std::string error_text() const override { return {}; }
};

veld::VirtualClock g_clock;
FuzzDriver g_driver;

void set_up_once() {
    static bool done = false;
    if (done)
        return;
    done = true;
    // Without this definition taking the place of libusb's, ftdi_read_data would hand the
    // made-up handle to the real libusb.
    if (dlsym(RTLD_DEFAULT, "libusb_bulk_transfer") !=
        reinterpret_cast<void*>(&libusb_bulk_transfer)) {
        fail("libusb_bulk_transfer is not the fuzz target's own");
    }
    veld::install_clock(&g_clock);
    ft::install_driver(&g_driver);
}

/// Checks what one FT_Read gave against the bytes sent.
void check_read(const std::uint8_t* got, std::uint32_t count, std::uint32_t asked) {
    if (count > asked)
        fail("FT_Read gave more than asked");
    if (!g_run.inStep)
        return;
    if (count > g_run.expected.size())
        fail("FT_Read gave bytes that were never sent");
    for (std::uint32_t i = 0; i < count; ++i) {
        if (got[i] != g_run.expected.front())
            fail("FT_Read gave bytes out of order or changed");
        g_run.expected.pop_front();
    }
}

/// Every byte sent and not yet handed out is in the backend's queue or in libftdi1's buffer.
void check_queue(std::uint32_t queued) {
    if (queued > ft::RxBuffer::kCapacity)
        fail("queue count past the queue's capacity");
    if (!g_run.inStep)
        return;
    const std::size_t inLibrary =
        g_run.context != nullptr ? g_run.context->readbuffer_remaining : 0;
    if (queued + inLibrary != g_run.expected.size())
        fail("bytes lost or doubled between the transfers and the queue");
}

}  // namespace

// The bulk-in transfers of the bridge, answered from the fuzz input.
extern "C" int libusb_bulk_transfer(libusb_device_handle* /*handle*/, unsigned char /*endpoint*/,
                                    unsigned char* data, int length, int* transferred,
                                    unsigned int /*timeout*/) {
    *transferred = 0;
    Input& in = *g_run.input;
    if (in.empty()) {
        // Nothing more to send: the two status bytes alone, as the chip answers.
        const int n = std::min(length, 2);
        std::copy(kModemStatus, kModemStatus + n, data);
        *transferred = n;
        return LIBUSB_SUCCESS;
    }
    const std::uint8_t kind = in.u8();
    if (kind % 16 >= 14) {
        if (g_run.callHasData)
            g_run.inStep = false;
        if (kind % 16 == 14)
            return LIBUSB_ERROR_TIMEOUT;
        return kind >= 128 ? LIBUSB_ERROR_NO_DEVICE : LIBUSB_ERROR_IO;
    }
    const int n = length > 0 ? in.u16() % (length + 1) : 0;
    for (int i = 0; i < n; ++i)
        data[i] = in.u8();
    *transferred = n;
    const std::size_t before = g_run.expected.size();
    note_data_of(data, n);
    g_run.callHasData = g_run.callHasData || g_run.expected.size() > before;
    return LIBUSB_SUCCESS;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    set_up_once();
    Input in(data, size);
    g_run.input = &in;
    g_run.expected.clear();
    g_run.inStep = true;
    const std::uint8_t shape = in.u8();
    g_run.packetSize = (shape & 1) != 0 ? 512 : 64;
    const std::uint32_t chunk = 64u * (1u + ((shape >> 1) & 63u));
    const std::uint32_t timeoutMs = in.u8() % 32;

    std::uint32_t listed = 0;
    FT_HANDLE h = FT_NOT_OPEN;
    if (FT_CreateDeviceInfoList(&listed) != FT_OK || listed != 1 || FT_Open(0, &h) != FT_OK)
        fail("the fuzz bridge did not open");
    if (FT_SetUSBParameters(h, chunk, 0) != FT_OK ||
        FT_SetTimeouts(h, timeoutMs, timeoutMs) != FT_OK)
        fail("the fuzz bridge refused its set-up");

    std::vector<std::uint8_t> buffer;
    while (!in.empty()) {
        const std::uint8_t op = in.u8() % 5;
        switch (op) {
            case 0: {
                const std::uint32_t asked = in.u16() % 2048;
                buffer.assign(asked + 1, 0);
                std::uint32_t got = 0;
                const FT_STATUS st = FT_Read(h, buffer.data(), asked, &got);
                static_cast<void>(st);  // a failed transfer ends the read; its count still holds
                check_read(buffer.data(), got, asked);
                break;
            }
            case 1:
            case 2: {
                std::uint32_t queued = 0;
                std::uint32_t tx = 0;
                std::uint32_t events = 0;
                const FT_STATUS st = op == 1 ? FT_GetQueueStatus(h, &queued)
                                             : FT_GetStatus(h, &queued, &tx, &events);
                // The count is the queue's also when the poll failed part-way.
                static_cast<void>(st);
                check_queue(queued);
                break;
            }
            case 3:
                if (FT_Purge(h, (in.u8() & 1) != 0 ? FT_PURGE_RX : FT_PURGE_RX | FT_PURGE_TX) !=
                    FT_OK) {
                    fail("a purge of the fuzz bridge failed");
                }
                break;
            default:
                g_clock.advance(std::chrono::milliseconds(in.u8()));
                break;
        }
    }
    if (FT_Close(h) != FT_OK)
        fail("the fuzz bridge did not close");
    g_run.input = nullptr;
    return 0;
}
