// The libusb-1.0 functions, on the virtual USB bus. Every function that Debian's libftdi1
// imports is here, with those that PyUSB's libusb1 backend looks up when it loads; what no
// caller of ours needs (asynchronous transfers, event handling, interrupt endpoints) answers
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

#include "sim/fault_effects.h"
#include "sim/usb/bridge_calls.h"
#include "sim/usb/ftdi_requests.h"
#include "sim/usb/hooks.h"
#include "sim/usb/usb_descriptors.h"
#include "sim/usb/virtual_usb.h"

using veld::Duration;
using veld::sim::Bridge;
using veld::sim::Channel;
using veld::sim::FaultKind;
using veld::sim::FaultRule;
using veld::sim::TrafficEntry;
namespace usb = veld::sim::usb;

struct libusb_context {
    int users = 0;
};

struct libusb_device {
    int refs = 1;
    usb::DeviceId id;
};

struct libusb_device_handle {
    libusb_device* dev = nullptr;
    unsigned claimed = 0;  ///< bit n: interface n
};

namespace {

/// libusb's own version, which the program reports as its driver version.
constexpr libusb_version kVersion = {1, 0, 26, 11724, "", "virtual USB bus (veld5170 bench)"};

/// The status a fail rule names, as the libusb error nearest to it.
int usb_error_of(FT_STATUS s) {
    switch (s) {
        case FT_DEVICE_NOT_FOUND:
            return LIBUSB_ERROR_NO_DEVICE;
        case FT_DEVICE_NOT_OPENED:
            return LIBUSB_ERROR_ACCESS;
        case FT_INSUFFICIENT_RESOURCES:
            return LIBUSB_ERROR_NO_MEM;
        case FT_INVALID_PARAMETER:
        case FT_INVALID_ARGS:
            return LIBUSB_ERROR_INVALID_PARAM;
        case FT_NOT_SUPPORTED:
            return LIBUSB_ERROR_NOT_SUPPORTED;
        default:
            return LIBUSB_ERROR_IO;
    }
}

/// One call into the stand-in on its way into the traffic record.
class Call {
  public:
    explicit Call(const char* op) {
        bus().bench().poll();
        e_.t = veld::clock().now();
        e_.op = op;
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    static usb::VirtualUsb& bus() {
        usb::bus().start_once();
        return usb::bus();
    }

    void value(const char* name, std::int64_t v) { e_.values.emplace_back(name, v); }
    void bridge(int id) { e_.bridge = id; }
    void bytes(TrafficEntry::Direction d, std::uint32_t requested, const std::uint8_t* data,
               std::uint32_t done) {
        e_.direction = d;
        e_.requested = requested;
        e_.done = done;
        if (data != nullptr && done > 0)
            e_.data.assign(data, data + done);
    }
    int done(int result) {
        value("result", result);
        e_.status = result >= 0 ? FT_OK : FT_OTHER_ERROR;
        bus().bench().traffic().record(std::move(e_));
        return result;
    }

    /// Runs the fault rules named by this call's libusb name or by the bridge call @p alias
    /// (if any) for @p b; stray bytes and bad-command replies go into @p ch's queue at once.
    void faults(const char* alias, Bridge* b, Channel* ch) {
        const int id = b != nullptr ? b->id() : veld::sim::kAnyBridge;
        const std::vector<FaultRule> hits = bus().bench().faults().check(
            e_.op, alias != nullptr ? std::string_view(alias) : std::string_view(), id);
        const veld::sim::FaultEffects fx = veld::sim::apply_faults(hits, ch, veld::clock().now());
        e_.fault = fx.names;
        if (fx.fail)
            fail = usb_error_of(*fx.fail);
        unplug = fx.unplug;
        limit = fx.limit.value_or(UINT32_MAX);
    }

    int fail = 0;                      ///< an injected libusb error, or 0
    bool unplug = false;               ///< the device goes during this call
    std::uint32_t limit = UINT32_MAX;  ///< short transfer

  private:
    TrafficEntry e_;
};

/// The bridge behind an open handle while its plug-in lasts, else nullptr.
Bridge* live(libusb_device_handle* h) {
    return h != nullptr && h->dev != nullptr ? usb::bus().live(h->dev->id) : nullptr;
}

/// Channel of a bulk endpoint: OUT 0x02, 0x04; IN 0x81, 0x83.
bool endpoint_channel(Bridge& b, unsigned char endpoint, std::size_t& channel) {
    for (std::size_t i = 0; i < b.channel_count(); ++i) {
        if (endpoint == usb::out_endpoint(i) || endpoint == usb::in_endpoint(i)) {
            channel = i;
            return true;
        }
    }
    return false;
}

/// Sleeps until @p until on the clock in force, running the bench's timed events on the way.
void wait_until(Duration until) {
    veld::Clock& clk = veld::clock();
    const Duration now = clk.now();
    if (until > now)
        clk.sleep_for(until - now);
    usb::bus().bench().poll();
}

/// What one bulk IN transfer brought.
struct Packets {
    std::size_t length = 0;  ///< bytes placed in the transfer's buffer, status bytes included
    std::size_t lost = 0;    ///< data bytes of a packet that did not fit
    bool overflow = false;   ///< the chip sent a packet longer than the room left
};

/// Packs what the chip may send at @p now into packets of at most the endpoint's size, each
/// headed by the two modem-status bytes; a packet shorter than the maximum ends the transfer,
/// and so does a buffer filled with whole packets. The chip never cuts a packet to the host's
/// buffer: the host controller asks for packets, not bytes, and a packet longer than the room
/// left in the transfer is a babble, which libusb reports as LIBUSB_ERROR_OVERFLOW. The chip
/// has sent that packet all the same, so its data is gone; the packets before it count.
Packets fill_packets(Channel& ch, unsigned char* data, int length, std::uint32_t data_limit,
                     Duration now) {
    Packets got;
    const auto total = static_cast<std::size_t>(length);
    for (;;) {
        if (got.length == total && total > 0)
            break;
        const std::size_t payload =
            std::min<std::size_t>({usb::kHighSpeedPacket - 2, ch.available(now), data_limit});
        if (got.length + 2 + payload > total) {
            std::vector<std::uint8_t> babble(payload);
            got.lost = ch.take(babble.data(), payload, now);
            got.overflow = true;
            break;
        }
        unsigned char* packet = data + got.length;
        packet[0] = usb::kModemStatus0;
        packet[1] = usb::kModemStatus1;
        const std::size_t n = ch.take(packet + 2, payload, now);
        data_limit -= static_cast<std::uint32_t>(n);
        got.length += 2 + n;
        if (2 + n < usb::kHighSpeedPacket)
            break;
    }
    return got;
}

int bulk_in(Call& c, Bridge*& b, std::size_t channel, unsigned char* data, int length,
            int* transferred, unsigned int timeout_ms) {
    const usb::DeviceId id{b->id(), b->generation()};
    Channel* ch = &b->channel(channel);
    veld::Clock& clk = veld::clock();
    const Duration start = clk.now();
    const bool forever = timeout_ms == 0;
    const Duration deadline = start + std::chrono::milliseconds(timeout_ms);
    // The chip has one latency timer. With answers held back it runs from the first of them,
    // and its expiry sends them; with nothing to send it still answers the IN token when the
    // timer runs out, with a packet of the two status bytes alone, whatever answers are still
    // on their way: they come with a later transfer.
    const Duration status_due = start + std::chrono::milliseconds(ch->settings.latency_ms);
    for (;;) {
        Duration now = clk.now();
        if (ch->available(now) > 0 || now >= status_due)
            break;
        const auto next = ch->next_arrival(now);
        Duration due = next ? std::min(*next, status_due) : status_due;
        if (const auto event = usb::bus().bench().next_event(); event && *event < due)
            due = std::max(*event, now);
        if (!forever && due > deadline) {
            wait_until(deadline);
            return c.done(LIBUSB_ERROR_TIMEOUT);
        }
        wait_until(due);
        b = usb::bus().live(id);
        if (b == nullptr)
            return c.done(LIBUSB_ERROR_NO_DEVICE);
    }
    // The timer's expiry sends what the chip holds back, not only the status bytes.
    if (clk.now() >= status_due)
        ch->latency_expired(clk.now());
    const Packets got = fill_packets(*ch, data, length, c.limit, clk.now());
    *transferred = static_cast<int>(got.length);
    c.bytes(TrafficEntry::Direction::In, static_cast<std::uint32_t>(length), data,
            static_cast<std::uint32_t>(got.length));
    if (got.overflow) {
        c.value("lost", static_cast<std::int64_t>(got.lost));
        return c.done(LIBUSB_ERROR_OVERFLOW);
    }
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
    const auto offered =
        static_cast<int>(std::min<std::uint32_t>(static_cast<std::uint32_t>(length), c.limit));
    // A chip whose buffers are full NAKs the rest.
    const auto n = static_cast<int>(ch.write(data, static_cast<std::size_t>(offered), now));
    *transferred = n;
    c.bytes(TrafficEntry::Direction::Out, static_cast<std::uint32_t>(length), data,
            static_cast<std::uint32_t>(n));
    if (n < length) {
        // A bulk OUT transfer that succeeds has sent every byte. One the chip stops taking
        // ends when its time-out runs out, with the count of what went: libusb's "short
        // write" is a time-out.
        if (timeout != 0)
            wait_until(now + std::chrono::milliseconds(timeout));
        return c.done(LIBUSB_ERROR_TIMEOUT);
    }
    return c.done(0);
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

// --- Asynchronous transfers and events: not needed by the program --------------------------

struct libusb_transfer* libusb_alloc_transfer(int iso_packets) {
    if (iso_packets < 0)
        return nullptr;
    const std::size_t size = sizeof(libusb_transfer) + static_cast<std::size_t>(iso_packets) *
                                                           sizeof(libusb_iso_packet_descriptor);
    auto* t = static_cast<libusb_transfer*>(std::calloc(1, size));
    if (t != nullptr)
        t->num_iso_packets = iso_packets;
    return t;
}

void libusb_free_transfer(struct libusb_transfer* transfer) {
    if (transfer == nullptr)
        return;
    if ((transfer->flags & LIBUSB_TRANSFER_FREE_BUFFER) != 0)
        std::free(transfer->buffer);
    std::free(transfer);
}

int libusb_submit_transfer(struct libusb_transfer*) {
    return LIBUSB_ERROR_NOT_SUPPORTED;
}

int libusb_cancel_transfer(struct libusb_transfer*) {
    // Nothing is ever in flight.
    return LIBUSB_ERROR_NOT_FOUND;
}

int libusb_handle_events(libusb_context*) {
    return LIBUSB_ERROR_NOT_SUPPORTED;
}

int libusb_handle_events_completed(libusb_context*, int*) {
    return LIBUSB_ERROR_NOT_SUPPORTED;
}

int libusb_handle_events_timeout(libusb_context*, struct timeval*) {
    return LIBUSB_ERROR_NOT_SUPPORTED;
}

int libusb_handle_events_timeout_completed(libusb_context*, struct timeval*, int*) {
    return LIBUSB_ERROR_NOT_SUPPORTED;
}

}  // extern "C"
