// The libftdi1 side of the seam: the only code of the backend that calls libftdi1 and
// libusb. Each method is one library call, its result handed up unchanged.

#include <ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>

#include "platform/d2xx/libftdi/backend.h"
#include "platform/d2xx/libftdi/device_list.h"
#include "platform/d2xx/libftdi/ftdi_port.h"

namespace veld::ftdi {

namespace {

static_assert(BITS_8 == 8 && STOP_BIT_1 == 0 && NONE == 0,
              "LineSettings numbers its fields as libftdi1's enums");
static_assert(INTERFACE_ANY == kInterfaceAny && INTERFACE_A == kInterfaceA);

// USB IDs searched beside FTDI's defaults (0403 with 6001, 6010, 6011, 6014, 6015, which
// ftdi_usb_find_all covers when given 0:0). The board's bridge keeps FTDI's own IDs, so
// the list is empty; a bridge programmed with other IDs would be added here.
struct UsbId {
    int vid;
    int pid;
};
constexpr std::array<UsbId, 0> kExtraIds{};

// ftdi_new gives no reason for a failure; -1 stands for it (no memory, or libusb could not
// start, as on a machine without a USB subsystem).
constexpr int kNoContext = -1;
// What ftdi_usb_open_bus_addr answers for "nothing at that address", reused when the
// device found there is not the one listed.
constexpr int kNotFound = -3;
// ... and for "libusb_open() failed", whatever libusb's reason was.
constexpr int kLibusbOpenFailed = -4;

// libusb numbers its errors from -1 to -12 and -99; libftdi1's own codes (its "USB device
// unavailable" is -666) are not libusb's.
bool is_libusb_code(int code) {
    return (code <= LIBUSB_ERROR_IO && code >= LIBUSB_ERROR_NOT_SUPPORTED) ||
           code == LIBUSB_ERROR_OTHER;
}

// libusb's own reason why @p dev cannot be opened (0 when it can). libftdi1 keeps only
// "libusb_open() failed", and the user needs to know when it was the device's permissions.
int open_refusal(libusb_device* dev) {
    libusb_device_handle* h = nullptr;
    const int r = libusb_open(dev, &h);
    if (r == 0)
        libusb_close(h);
    return r;
}

// The same for the device at @p bus / @p address, found again in @p ctx's list.
int open_refusal(libusb_context* ctx, std::uint8_t bus, std::uint8_t address) {
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(ctx, &list);
    if (n < 0)
        return static_cast<int>(n);
    int r = LIBUSB_ERROR_NOT_FOUND;
    for (ssize_t i = 0; i < n; ++i) {
        if (libusb_get_bus_number(list[i]) == bus && libusb_get_device_address(list[i]) == address)
            r = open_refusal(list[i]);
    }
    libusb_free_device_list(list, 1);
    return r;
}

class LibftdiPort final : public FtdiPort {
  public:
    explicit LibftdiPort(ftdi_context* f) : f_(f) {}
    LibftdiPort(const LibftdiPort&) = delete;
    LibftdiPort& operator=(const LibftdiPort&) = delete;
    ~LibftdiPort() override {
        // Dropped without FT_Close (the program exiting): the interface is released here.
        // Nothing is left to tell a failure to.
        if (open_)
            static_cast<void>(ftdi_usb_close(f_));
        ftdi_free(f_);
    }

    int read_data(std::uint8_t* buffer, int size) override {
        return ftdi_read_data(f_, buffer, size);
    }
    int buffered() const override {
        return static_cast<int>(std::min<unsigned>(f_->readbuffer_remaining, INT_MAX));
    }
    int write_data(const std::uint8_t* buffer, int size) override {
        return ftdi_write_data(f_, buffer, size);
    }
    int set_baudrate(int baud) override { return ftdi_set_baudrate(f_, baud); }
    int set_bitmode(std::uint8_t mask, std::uint8_t mode) override {
        return ftdi_set_bitmode(f_, mask, mode);
    }
    int read_pins(std::uint8_t* pins) override { return ftdi_read_pins(f_, pins); }
    int set_latency_timer(std::uint8_t ms) override { return ftdi_set_latency_timer(f_, ms); }
    int tciflush() override { return ftdi_tciflush(f_); }
    int tcoflush() override { return ftdi_tcoflush(f_); }
    int tcioflush() override { return ftdi_tcioflush(f_); }
    int usb_reset() override { return ftdi_usb_reset(f_); }
    int cycle_port() override {
        return f_->usb_dev != nullptr ? libusb_reset_device(f_->usb_dev) : LIBUSB_ERROR_NO_DEVICE;
    }
    int set_event_char(std::uint8_t ch, std::uint8_t enable) override {
        return ftdi_set_event_char(f_, ch, enable);
    }
    int set_error_char(std::uint8_t ch, std::uint8_t enable) override {
        return ftdi_set_error_char(f_, ch, enable);
    }
    int setflowctrl(int flow) override { return ftdi_setflowctrl(f_, flow); }
    int setflowctrl_xonxoff(std::uint8_t xon, std::uint8_t xoff) override {
        return ftdi_setflowctrl_xonxoff(f_, xon, xoff);
    }
    int set_line_property2(const LineSettings& line, bool break_on) override {
        return ftdi_set_line_property2(f_, static_cast<ftdi_bits_type>(line.bits),
                                       static_cast<ftdi_stopbits_type>(line.stop_bits),
                                       static_cast<ftdi_parity_type>(line.parity),
                                       break_on ? BREAK_ON : BREAK_OFF);
    }
    unsigned max_packet_size() const override { return f_->max_packet_size; }
    int set_read_chunksize(unsigned size) override {
        return ftdi_read_data_set_chunksize(f_, size);
    }
    int set_write_chunksize(unsigned size) override {
        return ftdi_write_data_set_chunksize(f_, size);
    }
    // libftdi1 has no setter: the per-transfer time-outs are plain fields of the context.
    void set_usb_timeouts(int read_ms, int write_ms) override {
        f_->usb_read_timeout = read_ms;
        f_->usb_write_timeout = write_ms;
    }
    int close() override {
        if (!open_)
            return 0;
        open_ = false;
        return ftdi_usb_close(f_);
    }
    std::string error_text(FtdiOp op, int code) const override {
        // The port cycle is libusb's call alone: libftdi1's text would be an older call's.
        if (op == FtdiOp::CyclePort)
            return std::string("libusb: ") + libusb_error_name(code);
        std::string text = std::string("libftdi1: ") + ftdi_get_error_string(f_);
        // ftdi_read_data hands on libusb's code with a text of its own.
        if (op == FtdiOp::Read && is_libusb_code(code))
            text += std::string(" (") + libusb_error_name(code) + ")";
        return text;
    }

  private:
    ftdi_context* f_;   ///< owned; freed with the port
    bool open_ = true;  ///< until close()
};

// Reads what the list needs of one device. The strings need the device opened for a moment
// (ftdi_usb_get_strings2 opens and closes it when the context has nothing open).
UsbDevice describe(ftdi_context* ctx, libusb_device* dev) {
    UsbDevice d;
    libusb_device_descriptor desc{};
    if (libusb_get_device_descriptor(dev, &desc) == 0) {
        d.vid = desc.idVendor;
        d.pid = desc.idProduct;
        d.bcd_device = desc.bcdDevice;
    }
    d.bus = libusb_get_bus_number(dev);
    d.address = libusb_get_device_address(dev);
    const int ports =
        libusb_get_port_numbers(dev, d.ports.data(), static_cast<int>(d.ports.size()));
    d.port_count = ports > 0 ? static_cast<std::uint8_t>(ports) : 0;
    std::array<char, kMaxUsbString + 1> description{};
    std::array<char, kMaxUsbString + 1> serial{};
    d.strings_read = ftdi_usb_get_strings2(ctx, dev, nullptr, 0, description.data(),
                                           static_cast<int>(description.size()), serial.data(),
                                           static_cast<int>(serial.size())) == 0;
    if (d.strings_read) {
        d.description.assign(description.data(), strnlen(description.data(), kMaxUsbString));
        d.serial.assign(serial.data(), strnlen(serial.data(), kMaxUsbString));
    } else if (open_refusal(dev) == LIBUSB_ERROR_ACCESS) {
        d.access_denied = true;
        d.strings_read = read_sysfs_strings(backend().sysfs_root, d);
    }
    return d;
}

class LibftdiDriver final : public FtdiDriver {
  public:
    LibftdiDriver() = default;
    LibftdiDriver(const LibftdiDriver&) = delete;
    LibftdiDriver& operator=(const LibftdiDriver&) = delete;
    ~LibftdiDriver() override {
        if (list_ctx_ != nullptr)
            ftdi_free(list_ctx_);
    }

    OpResult enumerate(std::vector<UsbDevice>& out, std::size_t max_devices) override {
        out.clear();
        // One context serves every listing; made again on the next call if it failed.
        last_error_.clear();
        if (list_ctx_ == nullptr)
            list_ctx_ = ftdi_new();
        if (list_ctx_ == nullptr)
            return {FtdiOp::NewContext, kNoContext};
        const OpResult r = find(0, 0, out, max_devices);
        if (r.code < 0)
            return failed(r, list_ctx_);
        for (const UsbId& id : kExtraIds) {
            const OpResult extra = find(id.vid, id.pid, out, max_devices);
            if (extra.code < 0)
                return failed(extra, list_ctx_);
        }
        return {FtdiOp::Enumerate, static_cast<int>(out.size())};
    }

    OpResult open(const UsbDevice& device, int interface,
                  std::unique_ptr<FtdiPort>& port) override {
        last_error_.clear();
        ftdi_context* f = ftdi_new();
        if (f == nullptr)
            return {FtdiOp::NewContext, kNoContext};
        // The channel is chosen before the open; on a new context with a channel of the
        // listed chip this cannot fail, and if it did its code is passed on as the open's.
        int r = ftdi_set_interface(f, static_cast<ftdi_interface>(interface));
        if (r == 0)
            r = ftdi_usb_open_bus_addr(f, device.bus, device.address);
        if (r == kLibusbOpenFailed &&
            open_refusal(f->usb_ctx, device.bus, device.address) == LIBUSB_ERROR_ACCESS) {
            r = kOpenAccessDenied;
        }
        if (r < 0) {
            const OpResult result = failed({FtdiOp::Open, r}, f);
            if (r == kOpenAccessDenied)
                last_error_ += std::string(" (") + libusb_error_name(LIBUSB_ERROR_ACCESS) + ")";
            ftdi_free(f);
            return result;
        }
        // The address is found again, not kept alive from the listing; a different device
        // may have taken it since, and is left alone.
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(libusb_get_device(f->usb_dev), &desc) != 0 ||
            desc.idVendor != device.vid || desc.idProduct != device.pid ||
            desc.bcdDevice != device.bcd_device) {
            // The close result changes nothing: the device is not ours.
            static_cast<void>(ftdi_usb_close(f));
            ftdi_free(f);
            return {FtdiOp::Open, kNotFound};
        }
        port = std::make_unique<LibftdiPort>(f);
        return {FtdiOp::Open, 0};
    }

    VersionTriple library_version() override {
        const ftdi_version_info v = ftdi_get_library_version();
        return {v.major, v.minor, v.micro};
    }

    VersionTriple usb_version() override {
        const libusb_version* v = libusb_get_version();
        return {v->major, v->minor, v->micro};
    }

    std::string error_text() const override { return last_error_; }

  private:
    // Appends the devices with @p vid / @p pid not already in @p out.
    OpResult find(int vid, int pid, std::vector<UsbDevice>& out, std::size_t max_devices) {
        ftdi_device_list* list = nullptr;
        const int n = ftdi_usb_find_all(list_ctx_, &list, vid, pid);
        if (n < 0)
            return {FtdiOp::Enumerate, n};
        for (ftdi_device_list* it = list; it != nullptr && out.size() < max_devices;
             it = it->next) {
            const std::uint8_t bus = libusb_get_bus_number(it->dev);
            const std::uint8_t address = libusb_get_device_address(it->dev);
            bool seen = false;
            for (const UsbDevice& d : out)
                seen = seen || (d.bus == bus && d.address == address);
            if (!seen)
                out.push_back(describe(list_ctx_, it->dev));
        }
        ftdi_list_free(&list);
        return {FtdiOp::Enumerate, n};
    }

    // Keeps libftdi1's words for @p r, the failure of a call on @p ctx.
    OpResult failed(const OpResult& r, ftdi_context* ctx) {
        last_error_ = std::string("libftdi1: ") + ftdi_get_error_string(ctx);
        return r;
    }

    ftdi_context* list_ctx_ = nullptr;  ///< context of the listings, kept for the run
    std::string last_error_;            ///< libftdi1's words for the last failed call
};

}  // namespace

std::unique_ptr<FtdiDriver> make_libftdi_driver() {
    return std::make_unique<LibftdiDriver>();
}

}  // namespace veld::ftdi
