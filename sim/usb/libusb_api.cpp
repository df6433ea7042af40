// The libusb-1.0 functions, on the virtual USB bus. Every function that Debian's libftdi1
// imports is here or, for the asynchronous transfers and event handling, in
// async_transfers.cpp, with those that PyUSB's libusb1 backend looks up when it loads; what
// no caller of ours needs (interrupt and isochronous endpoints) answers
// LIBUSB_ERROR_NOT_SUPPORTED. Everything runs on the caller's thread; the stand-in has no
// thread of its own, so a transfer that waits for the chip sleeps on the clock in force.
//
// Fault rules of the bench name the functions here ("libusb_open", "libusb_claim_interface",
// "libusb_control_transfer", "libusb_bulk_transfer", ...) or the bridge call that makes the
// request (bridge_calls.h: "FT_Write", "FT_Purge", "FT_Open", ...). A fail rule's status
// becomes the nearest libusb error.

#include <libusb.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "sim/usb/bridge_calls.h"
#include "sim/usb/ftdi_requests.h"
#include "sim/usb/hooks.h"
#include "sim/usb/stand_in.h"
#include "sim/usb/usb_descriptors.h"
#include "sim/usb/virtual_usb.h"

using veld::Duration;
using veld::sim::Bridge;
using veld::sim::Channel;
using veld::sim::TrafficEntry;
namespace usb = veld::sim::usb;

namespace {

using usb::Call;
using usb::endpoint_channel;
using usb::InTransfer;
using usb::live;
using usb::Packets;
using usb::wait_until;

/// libusb's own version, which the program reports as its driver version.
constexpr libusb_version kVersion = {1, 0, 26, 11724, "", "virtual USB bus (veld5170 bench)"};

int bulk_in(Call& c, Bridge*& b, std::size_t channel, unsigned char* data, int length,
            int* transferred, unsigned int timeout_ms) {
    const usb::DeviceId id{b->id(), b->generation()};
    Channel* ch = &b->channel(channel);
    veld::Clock& clk = veld::clock();
    const Duration start = clk.now();
    const bool forever = timeout_ms == 0;
    const Duration deadline = start + std::chrono::milliseconds(timeout_ms);
    const InTransfer transfer(*ch, start);
    for (;;) {
        const Duration now = clk.now();
        if (transfer.ready(*ch, now))
            break;
        const Duration due = transfer.next_due(*ch, now);
        if (!forever && due > deadline) {
            usb::wait_until(deadline);
            return c.done(LIBUSB_ERROR_TIMEOUT);
        }
        usb::wait_until(due);
        b = usb::bus().live(id);
        if (b == nullptr)
            return c.done(LIBUSB_ERROR_NO_DEVICE);
    }
    const Packets got = transfer.answer(*ch, data, length, c.limit, clk.now());
    *transferred = static_cast<int>(got.length);
    c.bytes(TrafficEntry::Direction::In, static_cast<std::uint32_t>(length), data,
            static_cast<std::uint32_t>(got.length));
    if (got.overflow) {
        c.value("lost", static_cast<std::int64_t>(got.lost));
        return c.done(LIBUSB_ERROR_OVERFLOW);
    }
    return c.done(0);
}

int bulk_out(Call& c, Bridge*& b, std::size_t channel, const unsigned char* data, int length,
             int* transferred, unsigned int timeout_ms) {
    const usb::DeviceId id{b->id(), b->generation()};
    veld::Clock& clk = veld::clock();
    const Duration deadline = clk.now() + std::chrono::milliseconds(timeout_ms);
    usb::OutTransfer transfer(std::min<std::size_t>(static_cast<std::size_t>(length), c.limit));
    transfer.offer(b->channel(channel), data, clk.now());
    // The chip makes room by itself only while bit-bang bytes leave; otherwise a host that
    // does not read meanwhile gets nothing more in before the time-out.
    // A transfer cut short (a fault) waits for its time-out all the same.
    while (transfer.sent() < static_cast<std::size_t>(length) && timeout_ms != 0 &&
           clk.now() < deadline) {
        const auto room =
            transfer.all_taken() ? std::nullopt : usb::OutTransfer::next_room(b->channel(channel));
        wait_until(room ? std::min(*room, deadline) : deadline);
        b = usb::bus().live(id);
        if (b == nullptr)
            break;
        transfer.offer(b->channel(channel), data, clk.now());
    }
    *transferred = static_cast<int>(transfer.sent());
    c.bytes(TrafficEntry::Direction::Out, static_cast<std::uint32_t>(length), data,
            static_cast<std::uint32_t>(transfer.sent()));
    if (b == nullptr)
        return c.done(LIBUSB_ERROR_NO_DEVICE);
    // A bulk OUT transfer that succeeds has sent every byte. One the chip stops taking ends
    // when its time-out runs out, with the count of what went: libusb's "short write" is a
    // time-out.
    if (transfer.sent() < static_cast<std::size_t>(length))
        return c.done(LIBUSB_ERROR_TIMEOUT);
    return c.done(0);
}

const char* error_name(int code) {
    switch (code) {
        case LIBUSB_SUCCESS:
            return "LIBUSB_SUCCESS";
        case LIBUSB_ERROR_IO:
            return "LIBUSB_ERROR_IO";
        case LIBUSB_ERROR_INVALID_PARAM:
            return "LIBUSB_ERROR_INVALID_PARAM";
        case LIBUSB_ERROR_ACCESS:
            return "LIBUSB_ERROR_ACCESS";
        case LIBUSB_ERROR_NO_DEVICE:
            return "LIBUSB_ERROR_NO_DEVICE";
        case LIBUSB_ERROR_NOT_FOUND:
            return "LIBUSB_ERROR_NOT_FOUND";
        case LIBUSB_ERROR_BUSY:
            return "LIBUSB_ERROR_BUSY";
        case LIBUSB_ERROR_TIMEOUT:
            return "LIBUSB_ERROR_TIMEOUT";
        case LIBUSB_ERROR_OVERFLOW:
            return "LIBUSB_ERROR_OVERFLOW";
        case LIBUSB_ERROR_PIPE:
            return "LIBUSB_ERROR_PIPE";
        case LIBUSB_ERROR_INTERRUPTED:
            return "LIBUSB_ERROR_INTERRUPTED";
        case LIBUSB_ERROR_NO_MEM:
            return "LIBUSB_ERROR_NO_MEM";
        case LIBUSB_ERROR_NOT_SUPPORTED:
            return "LIBUSB_ERROR_NOT_SUPPORTED";
        default:
            return "LIBUSB_ERROR_OTHER";
    }
}

void finish_at_exit() {
    usb::bus().finish();
}

}  // namespace

extern "C" {

// --- Hooks for tests -------------------------------------------------------------------------

veld::sim::Bench* veld_usbsim_bench() {
    // Only tests ask for the bench, and they read back every call they made.
    veld::sim::Bench& bench = Call::bus().bench();
    bench.traffic().set_capacity(veld::sim::Traffic::kDefaultCapacity);
    return &bench;
}

void veld_usbsim_use_clock(veld::Clock* clock) {
    veld::install_clock(clock);
}

// --- Library ---------------------------------------------------------------------------------

int libusb_init(libusb_context** ctx) {
    // The bus is made before the exit handler is registered, so that the handler runs before
    // the bus (a function-local static) is destroyed: exit runs both in reverse order.
    Call::bus();
    static const bool registered = std::atexit(finish_at_exit) == 0;
    static_cast<void>(registered);  // without it the recordings still end with the process
    if (ctx != nullptr) {
        auto* c = new (std::nothrow) libusb_context;
        if (c == nullptr)
            return LIBUSB_ERROR_NO_MEM;
        *ctx = c;
    }
    return LIBUSB_SUCCESS;
}

void libusb_exit(libusb_context* ctx) {
    delete ctx;
    // What the trace holds so far goes to its file; it ends when the process does.
    usb::bus().bench().flush_trace();
}

void libusb_set_debug(libusb_context*, int) {}

int libusb_set_option(libusb_context*, enum libusb_option option, ...) {
    return option == LIBUSB_OPTION_LOG_LEVEL ? LIBUSB_SUCCESS : LIBUSB_ERROR_NOT_SUPPORTED;
}

const libusb_version* libusb_get_version() {
    return &kVersion;
}

int libusb_has_capability(uint32_t capability) {
    return capability == LIBUSB_CAP_HAS_CAPABILITY ? 1 : 0;
}

const char* libusb_error_name(int errcode) {
    return error_name(errcode);
}

int libusb_setlocale(const char*) {
    return LIBUSB_SUCCESS;
}

const char* libusb_strerror(int errcode) {
    return error_name(errcode);
}

// --- Devices ---------------------------------------------------------------------------------

ssize_t libusb_get_device_list(libusb_context*, libusb_device*** list) {
    if (list == nullptr)
        return LIBUSB_ERROR_INVALID_PARAM;
    Call c("libusb_get_device_list");
    auto& b = Call::bus().bench();
    std::vector<libusb_device*> devices;
    for (const int id : b.bridge_ids()) {
        const Bridge* br = b.bridge(id);
        if (br == nullptr || !br->plugged())
            continue;
        auto* d = new libusb_device;
        d->id = {id, br->generation()};
        devices.push_back(d);
    }
    auto** out = static_cast<libusb_device**>(std::calloc(devices.size() + 1, sizeof(void*)));
    if (out == nullptr) {
        for (libusb_device* d : devices)
            delete d;
        return c.done(LIBUSB_ERROR_NO_MEM);
    }
    std::copy(devices.begin(), devices.end(), out);
    *list = out;
    c.value("count", static_cast<std::int64_t>(devices.size()));
    c.done(0);
    return static_cast<ssize_t>(devices.size());
}

void libusb_free_device_list(libusb_device** list, int unref_devices) {
    if (list == nullptr)
        return;
    if (unref_devices != 0) {
        for (libusb_device** d = list; *d != nullptr; ++d)
            libusb_unref_device(*d);
    }
    std::free(list);
}

libusb_device* libusb_ref_device(libusb_device* dev) {
    if (dev != nullptr)
        ++dev->refs;
    return dev;
}

void libusb_unref_device(libusb_device* dev) {
    if (dev != nullptr && --dev->refs == 0)
        delete dev;
}

int libusb_get_device_descriptor(libusb_device* dev, struct libusb_device_descriptor* desc) {
    if (dev == nullptr || desc == nullptr)
        return LIBUSB_ERROR_INVALID_PARAM;
    // The host keeps the descriptor it read at enumeration: it stays readable after removal.
    const Bridge* b = Call::bus().bench().bridge(dev->id.bridge);
    if (b == nullptr)
        return LIBUSB_ERROR_NO_DEVICE;
    *desc = usb::device_descriptor(b->spec());
    return LIBUSB_SUCCESS;
}

int libusb_get_config_descriptor(libusb_device* dev, uint8_t config_index,
                                 struct libusb_config_descriptor** config) {
    if (dev == nullptr || config == nullptr)
        return LIBUSB_ERROR_INVALID_PARAM;
    const Bridge* b = Call::bus().bench().bridge(dev->id.bridge);
    if (b == nullptr)
        return LIBUSB_ERROR_NO_DEVICE;
    if (config_index != 0)
        return LIBUSB_ERROR_NOT_FOUND;
    *config = usb::new_config_descriptor(b->spec());
    return LIBUSB_SUCCESS;
}

int libusb_get_active_config_descriptor(libusb_device* dev,
                                        struct libusb_config_descriptor** config) {
    return libusb_get_config_descriptor(dev, 0, config);
}

int libusb_get_config_descriptor_by_value(libusb_device* dev, uint8_t value,
                                          struct libusb_config_descriptor** config) {
    return value == 1 ? libusb_get_config_descriptor(dev, 0, config) : LIBUSB_ERROR_NOT_FOUND;
}

void libusb_free_config_descriptor(struct libusb_config_descriptor* config) {
    if (config != nullptr)
        usb::free_config_descriptor(config);
}

uint8_t libusb_get_bus_number(libusb_device*) {
    return usb::kBusNumber;
}

uint8_t libusb_get_device_address(libusb_device* dev) {
    return dev != nullptr ? usb::bus().address(dev->id) : 0;
}

uint8_t libusb_get_port_number(libusb_device* dev) {
    return dev != nullptr ? usb::bus().port(dev->id.bridge) : 0;
}

int libusb_get_port_numbers(libusb_device* dev, uint8_t* port_numbers, int port_numbers_len) {
    if (dev == nullptr || port_numbers == nullptr || port_numbers_len <= 0)
        return LIBUSB_ERROR_INVALID_PARAM;
    port_numbers[0] = usb::bus().port(dev->id.bridge);
    return 1;
}

int libusb_get_port_path(libusb_context*, libusb_device* dev, uint8_t* path, uint8_t path_length) {
    return libusb_get_port_numbers(dev, path, path_length);
}

libusb_device* libusb_get_parent(libusb_device*) {
    // The root hub is not modelled.
    return nullptr;
}

int libusb_get_device_speed(libusb_device*) {
    return LIBUSB_SPEED_HIGH;
}

int libusb_get_max_packet_size(libusb_device* dev, unsigned char endpoint) {
    Bridge* b = dev != nullptr ? Call::bus().bench().bridge(dev->id.bridge) : nullptr;
    std::size_t channel = 0;
    if (b == nullptr || !endpoint_channel(*b, endpoint, channel))
        return LIBUSB_ERROR_NOT_FOUND;
    return static_cast<int>(usb::kHighSpeedPacket);
}

int libusb_get_max_iso_packet_size(libusb_device*, unsigned char) {
    return LIBUSB_ERROR_NOT_SUPPORTED;
}

// --- Open devices ----------------------------------------------------------------------------

int libusb_open(libusb_device* dev, libusb_device_handle** dev_handle) {
    if (dev == nullptr || dev_handle == nullptr)
        return LIBUSB_ERROR_INVALID_PARAM;
    Call c(usb::kUsbOpen);
    Bridge* b = usb::bus().live(dev->id);
    if (b == nullptr)
        return c.done(LIBUSB_ERROR_NO_DEVICE);
    c.bridge(b->id());
    c.faults(nullptr, b, nullptr);
    if (c.unplug) {
        b->unplug();
        return c.done(LIBUSB_ERROR_NO_DEVICE);
    }
    if (c.fail != 0)
        return c.done(c.fail);
    // The device node's permissions: without a udev rule only root may open it.
    if (b->spec().no_access)
        return c.done(LIBUSB_ERROR_ACCESS);
    auto* h = new libusb_device_handle;
    h->dev = libusb_ref_device(dev);
    usb::handle_opened(h);
    *dev_handle = h;
    return c.done(0);
}

libusb_device_handle* libusb_open_device_with_vid_pid(libusb_context* ctx, uint16_t vendor_id,
                                                      uint16_t product_id) {
    libusb_device** list = nullptr;
    if (libusb_get_device_list(ctx, &list) < 0)
        return nullptr;
    libusb_device_handle* h = nullptr;
    for (libusb_device** d = list; *d != nullptr && h == nullptr; ++d) {
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(*d, &desc) == 0 && desc.idVendor == vendor_id &&
            desc.idProduct == product_id && libusb_open(*d, &h) != 0) {
            h = nullptr;
        }
    }
    libusb_free_device_list(list, 1);
    return h;
}

void libusb_close(libusb_device_handle* dev_handle) {
    if (dev_handle == nullptr)
        return;
    usb::end_transfers_of(dev_handle);
    usb::handle_closed(dev_handle);
    if (Bridge* b = live(dev_handle)) {
        for (std::size_t i = 0; i < b->channel_count(); ++i) {
            if ((dev_handle->claimed & (1u << i)) != 0)
                b->channel(i).open_handle = 0;
        }
    }
    libusb_unref_device(dev_handle->dev);
    delete dev_handle;
}

libusb_device* libusb_get_device(libusb_device_handle* dev_handle) {
    return dev_handle != nullptr ? dev_handle->dev : nullptr;
}

int libusb_get_configuration(libusb_device_handle* dev_handle, int* config) {
    if (live(dev_handle) == nullptr)
        return LIBUSB_ERROR_NO_DEVICE;
    if (config != nullptr)
        *config = 1;
    return LIBUSB_SUCCESS;
}

int libusb_set_configuration(libusb_device_handle* dev_handle, int configuration) {
    if (live(dev_handle) == nullptr)
        return LIBUSB_ERROR_NO_DEVICE;
    return configuration == 1 || configuration == -1 ? LIBUSB_SUCCESS : LIBUSB_ERROR_NOT_FOUND;
}

int libusb_claim_interface(libusb_device_handle* dev_handle, int interface_number) {
    if (dev_handle == nullptr)
        return LIBUSB_ERROR_INVALID_PARAM;
    Call c(usb::kUsbClaim);
    c.value("interface", interface_number);
    Bridge* b = live(dev_handle);
    if (b == nullptr)
        return c.done(LIBUSB_ERROR_NO_DEVICE);
    c.bridge(b->id());
    if (interface_number < 0 || static_cast<std::size_t>(interface_number) >= b->channel_count())
        return c.done(LIBUSB_ERROR_NOT_FOUND);
    const auto n = static_cast<std::size_t>(interface_number);
    Channel& ch = b->channel(n);
    c.faults(usb::kClaimCall, b, &ch);
    if (c.unplug) {
        b->unplug();
        return c.done(LIBUSB_ERROR_NO_DEVICE);
    }
    if (c.fail != 0)
        return c.done(c.fail);
    const unsigned bit = 1u << n;
    if ((dev_handle->claimed & bit) != 0)
        return c.done(0);
    // Another process, or another handle of this one, holds the interface.
    if (b->spec().open_elsewhere || ch.open_handle != 0)
        return c.done(LIBUSB_ERROR_BUSY);
    dev_handle->claimed |= bit;
    ch.open_handle = static_cast<FT_HANDLE>(b->id());
    return c.done(0);
}

int libusb_release_interface(libusb_device_handle* dev_handle, int interface_number) {
    if (dev_handle == nullptr || interface_number < 0 || interface_number > 31)
        return LIBUSB_ERROR_INVALID_PARAM;
    Call c(usb::kUsbRelease);
    c.value("interface", interface_number);
    const unsigned bit = 1u << static_cast<unsigned>(interface_number);
    if ((dev_handle->claimed & bit) == 0)
        return c.done(LIBUSB_ERROR_NOT_FOUND);
    // The interface is let go whatever the device answers: the handle no longer holds it.
    dev_handle->claimed &= ~bit;
    Bridge* b = live(dev_handle);
    if (b == nullptr)
        return c.done(LIBUSB_ERROR_NO_DEVICE);
    c.bridge(b->id());
    Channel& ch = b->channel(static_cast<std::size_t>(interface_number));
    ch.open_handle = 0;
    c.faults(usb::kReleaseCall, b, &ch);
    if (c.unplug) {
        b->unplug();
        return c.done(LIBUSB_ERROR_NO_DEVICE);
    }
    return c.done(c.fail);
}

int libusb_set_interface_alt_setting(libusb_device_handle* dev_handle, int, int alternate) {
    if (live(dev_handle) == nullptr)
        return LIBUSB_ERROR_NO_DEVICE;
    return alternate == 0 ? LIBUSB_SUCCESS : LIBUSB_ERROR_NOT_FOUND;
}

int libusb_clear_halt(libusb_device_handle* dev_handle, unsigned char) {
    return live(dev_handle) != nullptr ? LIBUSB_SUCCESS : LIBUSB_ERROR_NO_DEVICE;
}

int libusb_reset_device(libusb_device_handle* dev_handle) {
    Call c(usb::kUsbReset);
    Bridge* b = live(dev_handle);
    if (b == nullptr)
        return c.done(LIBUSB_ERROR_NO_DEVICE);
    c.bridge(b->id());
    c.faults(usb::kResetCall, b, nullptr);
    if (c.unplug) {
        b->unplug();
        return c.done(LIBUSB_ERROR_NO_DEVICE);
    }
    if (c.fail != 0)
        return c.done(c.fail);
    // The chip starts over from power-up and enumerates again at a new address, so the handle
    // no longer reaches it: libusb tells that as "not found".
    Call::bus().bench().replug(b->id());
    return c.done(LIBUSB_ERROR_NOT_FOUND);
}

int libusb_kernel_driver_active(libusb_device_handle* dev_handle, int) {
    // No kernel driver sits on a virtual device.
    return live(dev_handle) != nullptr ? 0 : LIBUSB_ERROR_NO_DEVICE;
}

int libusb_detach_kernel_driver(libusb_device_handle* dev_handle, int) {
    return live(dev_handle) != nullptr ? LIBUSB_ERROR_NOT_FOUND : LIBUSB_ERROR_NO_DEVICE;
}

int libusb_attach_kernel_driver(libusb_device_handle* dev_handle, int) {
    return live(dev_handle) != nullptr ? LIBUSB_ERROR_NOT_FOUND : LIBUSB_ERROR_NO_DEVICE;
}

int libusb_set_auto_detach_kernel_driver(libusb_device_handle*, int) {
    return LIBUSB_SUCCESS;
}

// --- Synchronous transfers -------------------------------------------------------------------

int libusb_control_transfer(libusb_device_handle* dev_handle, uint8_t request_type,
                            uint8_t bRequest, uint16_t wValue, uint16_t wIndex, unsigned char* data,
                            uint16_t wLength, unsigned int) {
    Call c(usb::kUsbControl);
    c.value("request_type", request_type);
    c.value("request", bRequest);
    c.value("value", wValue);
    c.value("index", wIndex);
    c.value("length", wLength);
    Bridge* b = live(dev_handle);
    if (b == nullptr)
        return c.done(LIBUSB_ERROR_NO_DEVICE);
    c.bridge(b->id());
    const usb::ControlSetup setup{request_type, bRequest, wValue, wIndex, wLength};
    c.faults(usb::bridge_call_of(setup), b,
             usb::is_vendor_request(setup) ? usb::vendor_channel(*b, setup) : nullptr);
    if (c.unplug) {
        b->unplug();
        return c.done(LIBUSB_ERROR_NO_DEVICE);
    }
    if (c.fail != 0)
        return c.done(c.fail);
    const int r =
        usb::control_request(*b, setup, data, veld::clock().now(), Call::bus().bench().options());
    if (r > 0 && (request_type & LIBUSB_ENDPOINT_IN) != 0) {
        c.bytes(TrafficEntry::Direction::In, wLength, data, static_cast<std::uint32_t>(r));
    }
    return c.done(r);
}

int libusb_bulk_transfer(libusb_device_handle* dev_handle, unsigned char endpoint,
                         unsigned char* data, int length, int* transferred, unsigned int timeout) {
    const bool in = (endpoint & LIBUSB_ENDPOINT_IN) != 0;
    Call c(usb::kUsbBulk);
    c.value("endpoint", endpoint);
    if (transferred != nullptr)
        *transferred = 0;
    if (transferred == nullptr || length < 0 || (data == nullptr && length > 0))
        return c.done(LIBUSB_ERROR_INVALID_PARAM);
    // What was asked is on record even when the transfer fails: the host sent it.
    c.bytes(in ? TrafficEntry::Direction::In : TrafficEntry::Direction::Out,
            static_cast<std::uint32_t>(length), nullptr, 0);
    Bridge* b = live(dev_handle);
    if (b == nullptr)
        return c.done(LIBUSB_ERROR_NO_DEVICE);
    c.bridge(b->id());
    std::size_t channel = 0;
    if (!endpoint_channel(*b, endpoint, channel))
        return c.done(LIBUSB_ERROR_NOT_FOUND);
    if (b->spec().open_elsewhere)
        return c.done(LIBUSB_ERROR_BUSY);
    Channel& ch = b->channel(channel);
    c.faults(usb::bridge_call_of_bulk(endpoint), b, &ch);
    if (c.fail != 0)
        return c.done(c.fail);
    if (in) {
        if (c.unplug) {
            b->unplug();
            return c.done(LIBUSB_ERROR_NO_DEVICE);
        }
        return bulk_in(c, b, channel, data, length, transferred, timeout);
    }
    const Duration now = veld::clock().now();
    if (c.unplug) {
        // Pulled halfway: the first half reached the chip before it lost power.
        const int half = length / 2;
        ch.write(data, static_cast<std::size_t>(half), now);
        *transferred = half;
        b->unplug();
        c.bytes(TrafficEntry::Direction::Out, static_cast<std::uint32_t>(length), data,
                static_cast<std::uint32_t>(half));
        return c.done(LIBUSB_ERROR_NO_DEVICE);
    }
    return bulk_out(c, b, channel, data, length, transferred, timeout);
}

int libusb_interrupt_transfer(libusb_device_handle*, unsigned char, unsigned char*, int, int*,
                              unsigned int) {
    return LIBUSB_ERROR_NOT_SUPPORTED;
}

int libusb_get_string_descriptor_ascii(libusb_device_handle* dev_handle, uint8_t desc_index,
                                       unsigned char* data, int length) {
    if (data == nullptr || length <= 0)
        return LIBUSB_ERROR_INVALID_PARAM;
    if (desc_index == 0)
        return LIBUSB_ERROR_INVALID_PARAM;
    std::vector<unsigned char> raw(255);
    const int r = libusb_control_transfer(
        dev_handle, LIBUSB_ENDPOINT_IN, LIBUSB_REQUEST_GET_DESCRIPTOR,
        static_cast<uint16_t>(LIBUSB_DT_STRING << 8 | desc_index), usb::kLanguageEnglishUs,
        raw.data(), static_cast<uint16_t>(raw.size()), 1000);
    if (r < 0)
        return r;
    if (r < 2 || raw[1] != LIBUSB_DT_STRING || raw[0] > r)
        return LIBUSB_ERROR_IO;
    int n = 0;
    for (int i = 2; i + 1 < raw[0] && n < length - 1; i += 2) {
        data[n++] =
            raw[static_cast<std::size_t>(i + 1)] == 0 && raw[static_cast<std::size_t>(i)] < 0x80
                ? raw[static_cast<std::size_t>(i)]
                : '?';
    }
    data[n] = 0;
    return n;
}

}  // extern "C"
