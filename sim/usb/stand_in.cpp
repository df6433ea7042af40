#include "sim/usb/stand_in.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "sim/fault_effects.h"
#include "sim/usb/ftdi_requests.h"
#include "sim/usb/usb_descriptors.h"

namespace veld::sim::usb {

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

// --- Call ------------------------------------------------------------------------------------

Call::Call(const char* op) {
    bus().bench().poll();
    e_.t = veld::clock().now();
    e_.op = op;
}

VirtualUsb& Call::bus() {
    usb::bus().start_once();
    return usb::bus();
}

void Call::bytes(TrafficEntry::Direction d, std::uint32_t requested, const std::uint8_t* data,
                 std::uint32_t done) {
    e_.direction = d;
    e_.requested = requested;
    e_.done = done;
    if (data != nullptr && done > 0)
        e_.data.assign(data, data + done);
}

int Call::done(int result) {
    value("result", result);
    e_.status = result >= 0 ? FT_OK : FT_OTHER_ERROR;
    bus().bench().traffic().record(std::move(e_));
    return result;
}

void Call::faults(const char* alias, Bridge* b, Channel* ch) {
    const int id = b != nullptr ? b->id() : kAnyBridge;
    const std::vector<FaultRule> hits = bus().bench().faults().check(
        e_.op, alias != nullptr ? std::string_view(alias) : std::string_view(), id);
    const FaultEffects fx = apply_faults(hits, ch, veld::clock().now());
    e_.fault = fx.names;
    if (fx.fail)
        fail = usb_error_of(*fx.fail);
    unplug = fx.unplug;
    limit = fx.limit.value_or(UINT32_MAX);
}

// --- Handles and endpoints -------------------------------------------------------------------

namespace {
std::set<libusb_device_handle*>& open_handles() {
    // Never destroyed, as the bus: handles may be closed from static destructors.
    static auto& handles = *new std::set<libusb_device_handle*>;
    return handles;
}
}  // namespace

void handle_opened(libusb_device_handle* h) {
    open_handles().insert(h);
}

void handle_closed(libusb_device_handle* h) {
    open_handles().erase(h);
}

bool handle_is_open(libusb_device_handle* h) {
    return open_handles().contains(h);
}

Bridge* live(libusb_device_handle* h) {
    return h != nullptr && h->dev != nullptr ? usb::bus().live(h->dev->id) : nullptr;
}

bool endpoint_channel(Bridge& b, unsigned char endpoint, std::size_t& channel) {
    for (std::size_t i = 0; i < b.channel_count(); ++i) {
        if (endpoint == out_endpoint(i) || endpoint == in_endpoint(i)) {
            channel = i;
            return true;
        }
    }
    return false;
}

void wait_until(Duration until) {
    veld::Clock& clk = veld::clock();
    const Duration now = clk.now();
    if (until > now)
        clk.sleep_for(until - now);
    usb::bus().bench().poll();
}

// --- Bulk IN ---------------------------------------------------------------------------------

InTransfer::InTransfer(const Channel& ch, Duration start)
    : status_due_(start + std::chrono::milliseconds(ch.settings.latency_ms)) {}

bool InTransfer::ready(Channel& ch, Duration now) const {
    return ch.available(now) > 0 || now >= status_due_;
}

Duration InTransfer::next_due(const Channel& ch, Duration now) const {
    const auto next = ch.next_arrival(now);
    Duration due = next ? std::min(*next, status_due_) : status_due_;
    if (const auto event = usb::bus().bench().next_event(); event && *event < due)
        due = std::max(*event, now);
    return due;
}

Packets InTransfer::answer(Channel& ch, unsigned char* data, int length, std::uint32_t data_limit,
                           Duration now) const {
    // The timer's expiry sends what the chip holds back, not only the status bytes.
    if (now >= status_due_)
        ch.latency_expired(now);
    return fill_packets(ch, data, length, data_limit, now);
}

std::size_t OutTransfer::offer(Channel& ch, const unsigned char* data, Duration now) {
    if (sent_ >= offered_)
        return 0;
    const std::size_t n = ch.write(data + sent_, offered_ - sent_, now);
    sent_ += n;
    return n;
}

Packets fill_packets(Channel& ch, unsigned char* data, int length, std::uint32_t data_limit,
                     Duration now) {
    Packets got;
    const auto total = static_cast<std::size_t>(length);
    for (;;) {
        if (got.length == total && total > 0)
            break;
        const std::size_t payload =
            std::min<std::size_t>({kHighSpeedPacket - 2, ch.available(now), data_limit});
        if (got.length + 2 + payload > total) {
            std::vector<std::uint8_t> babble(payload);
            got.lost = ch.take(babble.data(), payload, now);
            got.overflow = true;
            break;
        }
        unsigned char* packet = data + got.length;
        packet[0] = kModemStatus0;
        packet[1] = kModemStatus1;
        const std::size_t n = ch.take(packet + 2, payload, now);
        data_limit -= static_cast<std::uint32_t>(n);
        got.length += 2 + n;
        if (2 + n < kHighSpeedPacket)
            break;
    }
    return got;
}

}  // namespace veld::sim::usb
