// libusb's asynchronous transfers on the virtual bus: bulk transfers on the chip's endpoints,
// submitted, carried on by the event-handling functions, and ended there with their callback,
// run on the caller's thread. The chip's side follows the rules of the synchronous transfers
// (stand_in.h): whole packets headed by status bytes, a packet longer than the room left as
// an overflow, one latency timer, buffers that push back on what the host sends.
//
// Time: an event handler that waits sleeps on the clock in force until the next thing due
// (an answer, the latency timer, a transfer's time-out, a plug event) or its own time-out. A
// handler called with a time-out of zero only looks at what is due; on a virtual clock, where
// time moves only by sleeping, such a poll stands for one USB microframe (125 us) of the
// caller's time, so that a caller polling in a loop (libftdi1's ftdi_transfer_data_done does)
// sees its transfer end.
//
// The transfers in flight are one list for the process, whatever their context: every call
// comes from the program's one thread, so nothing is locked.

#include <sys/time.h>

#include <algorithm>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "sim/usb/bridge_calls.h"
#include "sim/usb/stand_in.h"

using veld::Duration;
using veld::sim::Bridge;
using veld::sim::Channel;
using veld::sim::TrafficEntry;
namespace usb = veld::sim::usb;

namespace {

constexpr Duration kMicroframe = std::chrono::microseconds(125);
/// libusb_handle_events waits this long at most, as libusb's own does.
constexpr Duration kEventWait = std::chrono::seconds(60);
constexpr long kMicrosecondsPerSecond = 1'000'000;

/// A submitted transfer until its callback has run.
struct InFlight {
    libusb_transfer* transfer = nullptr;
    libusb_device_handle* handle = nullptr;
    usb::DeviceId device;
    std::size_t channel = 0;
    bool in = false;
    std::unique_ptr<usb::Call> call;  ///< its record, made at the submission
    bool forever = false;             ///< a time-out of 0
    Duration deadline{};
    std::optional<usb::InTransfer> reader;   ///< IN: the chip's side
    std::uint32_t data_limit = UINT32_MAX;   ///< IN: a short-transfer fault's cap
    std::optional<usb::OutTransfer> writer;  ///< OUT: the chip's side
    bool cancelled = false;
    std::optional<libusb_transfer_status> outcome;  ///< set once the transfer has ended
    int actual = 0;                                 ///< its actual_length then
};

std::list<InFlight>& in_flight() {
    // Never destroyed, as the bus: static destructors of a client may still cancel.
    static auto& list = *new std::list<InFlight>;
    return list;
}

InFlight* find(const libusb_transfer* t) {
    for (InFlight& f : in_flight()) {
        if (f.transfer == t)
            return &f;
    }
    return nullptr;
}

/// The libusb error a transfer status stands for, as libusb's synchronous calls report it.
int error_of(libusb_transfer_status s) {
    switch (s) {
        case LIBUSB_TRANSFER_COMPLETED:
            return 0;
        case LIBUSB_TRANSFER_TIMED_OUT:
            return LIBUSB_ERROR_TIMEOUT;
        case LIBUSB_TRANSFER_STALL:
            return LIBUSB_ERROR_PIPE;
        case LIBUSB_TRANSFER_NO_DEVICE:
            return LIBUSB_ERROR_NO_DEVICE;
        case LIBUSB_TRANSFER_OVERFLOW:
            return LIBUSB_ERROR_OVERFLOW;
        case LIBUSB_TRANSFER_CANCELLED:
            return LIBUSB_ERROR_INTERRUPTED;
        default:
            return LIBUSB_ERROR_IO;
    }
}

void end(InFlight& f, libusb_transfer_status s) {
    f.outcome = s;
    if (!f.in) {
        const libusb_transfer& t = *f.transfer;
        const std::size_t sent = f.writer->sent();
        f.actual = static_cast<int>(sent);
        f.call->bytes(TrafficEntry::Direction::Out, static_cast<std::uint32_t>(t.length), t.buffer,
                      static_cast<std::uint32_t>(sent));
    }
}

/// Carries @p f on at @p now. @return true when something moved (bytes taken, or the end).
bool step(InFlight& f, Duration now) {
    if (f.outcome)
        return false;
    Bridge* b = usb::bus().live(f.device);
    if (b == nullptr) {
        end(f, LIBUSB_TRANSFER_NO_DEVICE);
        return true;
    }
    if (f.cancelled) {
        end(f, LIBUSB_TRANSFER_CANCELLED);
        return true;
    }
    Channel& ch = b->channel(f.channel);
    libusb_transfer& t = *f.transfer;
    bool moved = false;
    if (f.in) {
        if (f.reader->ready(ch, now)) {
            const usb::Packets got = f.reader->answer(ch, t.buffer, t.length, f.data_limit, now);
            f.actual = static_cast<int>(got.length);
            f.call->bytes(TrafficEntry::Direction::In, static_cast<std::uint32_t>(t.length),
                          t.buffer, static_cast<std::uint32_t>(got.length));
            if (got.overflow)
                f.call->value("lost", static_cast<std::int64_t>(got.lost));
            end(f, got.overflow ? LIBUSB_TRANSFER_OVERFLOW : LIBUSB_TRANSFER_COMPLETED);
            return true;
        }
    } else {
        moved = f.writer->offer(ch, t.buffer, now) > 0;
        if (f.writer->sent() == static_cast<std::size_t>(t.length)) {
            end(f, LIBUSB_TRANSFER_COMPLETED);
            return true;
        }
    }
    if (!f.forever && now >= f.deadline) {
        end(f, LIBUSB_TRANSFER_TIMED_OUT);
        return true;
    }
    return moved;
}

/// When @p f may move next, if anything but the caller's wait can move it.
std::optional<Duration> next_due(const InFlight& f, Duration now) {
    const Bridge* b = usb::bus().bench().bridge(f.device.bridge);
    if (f.outcome || f.cancelled || b == nullptr)
        return now;
    std::optional<Duration> due;
    if (f.in)
        due = f.reader->next_due(b->channel(f.channel), now);
    else if (!f.writer->all_taken())
        due = usb::OutTransfer::next_room(b->channel(f.channel));
    if (!f.forever)
        due = due ? std::min(*due, f.deadline) : f.deadline;
    return due;
}

/// Carries every transfer on at @p now until none moves: an IN transfer that empties the
/// chip's buffer lets an OUT transfer's bytes in, and those may bring answers.
void settle(Duration now) {
    for (bool moved = true; moved;) {
        moved = false;
        for (InFlight& f : in_flight())
            moved = step(f, now) || moved;
    }
}

/// Runs the callbacks of the transfers that have ended. @return how many ended.
std::size_t complete_ended() {
    std::vector<InFlight> ended;
    auto& list = in_flight();
    for (auto it = list.begin(); it != list.end();) {
        if (it->outcome) {
            ended.push_back(std::move(*it));
            it = list.erase(it);
        } else {
            ++it;
        }
    }
    for (InFlight& f : ended) {
        libusb_transfer* t = f.transfer;
        libusb_transfer_status s = *f.outcome;
        if (s == LIBUSB_TRANSFER_COMPLETED && (t->flags & LIBUSB_TRANSFER_SHORT_NOT_OK) != 0 &&
            f.actual < t->length) {
            s = LIBUSB_TRANSFER_ERROR;
        }
        t->status = s;
        t->actual_length = f.actual;
        f.call->value("status", s);
        f.call->done(error_of(s));
        // The flags as they stand before the callback, which may reuse the transfer.
        const std::uint8_t flags = t->flags;
        if (t->callback != nullptr)
            t->callback(t);
        if ((flags & LIBUSB_TRANSFER_FREE_TRANSFER) != 0)
            libusb_free_transfer(t);
    }
    return ended.size();
}

int handle_events(const timeval* tv, const int* completed) {
    if (tv == nullptr || tv->tv_sec < 0 || tv->tv_usec < 0 ||
        tv->tv_usec >= kMicrosecondsPerSecond) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    usb::Call::bus();
    if (completed != nullptr && *completed != 0)
        return LIBUSB_SUCCESS;
    veld::Clock& clk = veld::clock();
    Duration wait = std::chrono::seconds(tv->tv_sec) + std::chrono::microseconds(tv->tv_usec);
    if (wait == Duration::zero() && clk.is_virtual())
        wait = kMicroframe;
    const Duration until = clk.now() + wait;
    for (;;) {
        usb::bus().bench().poll();
        const Duration now = clk.now();
        settle(now);
        // One round of events per call, as libusb's handlers do: the caller looks again.
        if (complete_ended() > 0 || now >= until)
            return LIBUSB_SUCCESS;
        Duration next = until;
        for (const InFlight& f : in_flight()) {
            if (const auto due = next_due(f, now))
                next = std::min(next, *due);
        }
        if (const auto event = usb::bus().bench().next_event())
            next = std::min(next, *event);
        // Whatever is due now has been carried on: the next look is later.
        usb::wait_until(std::max(next, now + Duration(1)));
    }
}

timeval timeval_of(Duration d) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    return timeval{static_cast<time_t>(us / kMicrosecondsPerSecond),
                   static_cast<suseconds_t>(us % kMicrosecondsPerSecond)};
}

}  // namespace

namespace veld::sim::usb {

void end_transfers_of(libusb_device_handle* h) {
    for (InFlight& f : in_flight()) {
        if (f.handle == h && !f.outcome)
            end(f, LIBUSB_TRANSFER_NO_DEVICE);
    }
}

}  // namespace veld::sim::usb

extern "C" {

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
    // Freeing a transfer in flight breaks libusb's rules; forgetting it keeps the list from
    // pointing at freed memory.
    in_flight().remove_if([transfer](const InFlight& f) { return f.transfer == transfer; });
    if ((transfer->flags & LIBUSB_TRANSFER_FREE_BUFFER) != 0)
        std::free(transfer->buffer);
    std::free(transfer);
}

int libusb_submit_transfer(struct libusb_transfer* transfer) {
    if (transfer == nullptr)
        return LIBUSB_ERROR_INVALID_PARAM;
    if (find(transfer) != nullptr)
        return LIBUSB_ERROR_BUSY;
    libusb_transfer& t = *transfer;
    auto call = std::make_unique<usb::Call>(usb::kUsbSubmit);
    const bool in = (t.endpoint & LIBUSB_ENDPOINT_IN) != 0;
    call->value("endpoint", t.endpoint);
    if (t.type != LIBUSB_TRANSFER_TYPE_BULK)
        return call->done(LIBUSB_ERROR_NOT_SUPPORTED);
    if (t.length < 0 || (t.buffer == nullptr && t.length > 0))
        return call->done(LIBUSB_ERROR_INVALID_PARAM);
    call->bytes(in ? TrafficEntry::Direction::In : TrafficEntry::Direction::Out,
                static_cast<std::uint32_t>(t.length), nullptr, 0);
    // A closed handle, or a device no longer there.
    Bridge* b = usb::handle_is_open(t.dev_handle) ? usb::live(t.dev_handle) : nullptr;
    if (b == nullptr)
        return call->done(LIBUSB_ERROR_NO_DEVICE);
    call->bridge(b->id());
    std::size_t channel = 0;
    if (!usb::endpoint_channel(*b, t.endpoint, channel))
        return call->done(LIBUSB_ERROR_NOT_FOUND);
    if (b->spec().open_elsewhere)
        return call->done(LIBUSB_ERROR_BUSY);
    Channel& ch = b->channel(channel);
    call->faults(usb::bridge_call_of_bulk(t.endpoint), b, &ch);

    const Duration now = veld::clock().now();
    t.status = LIBUSB_TRANSFER_COMPLETED;
    t.actual_length = 0;
    InFlight f;
    f.transfer = transfer;
    f.handle = t.dev_handle;
    f.device = usb::DeviceId{b->id(), b->generation()};
    f.channel = channel;
    f.in = in;
    f.forever = t.timeout == 0;
    f.deadline = now + std::chrono::milliseconds(t.timeout);
    const int fail = call->fail;
    const bool unplug = call->unplug;
    f.data_limit = call->limit;
    if (!in)
        f.writer.emplace(std::min<std::size_t>(static_cast<std::size_t>(t.length), call->limit));
    f.call = std::move(call);
    // A failure shows in the transfer's status, as an I/O error would on the wire.
    if (fail != 0) {
        end(f, fail == LIBUSB_ERROR_NO_DEVICE ? LIBUSB_TRANSFER_NO_DEVICE : LIBUSB_TRANSFER_ERROR);
    } else if (unplug) {
        // Pulled halfway: the first half of what goes out reached the chip before it lost power.
        if (!in)
            f.writer->taken(ch.write(t.buffer, static_cast<std::size_t>(t.length) / 2, now));
        b->unplug();
        end(f, LIBUSB_TRANSFER_NO_DEVICE);
    } else if (in) {
        f.reader.emplace(ch, now);
    } else {
        // The host controller starts sending at once.
        f.writer->offer(ch, t.buffer, now);
    }
    in_flight().push_back(std::move(f));
    return LIBUSB_SUCCESS;
}

int libusb_cancel_transfer(struct libusb_transfer* transfer) {
    InFlight* f = find(transfer);
    if (f == nullptr || f->outcome || f->cancelled)
        return LIBUSB_ERROR_NOT_FOUND;
    // The callback comes from the next event handling, with what went before the cancel.
    f->cancelled = true;
    return LIBUSB_SUCCESS;
}

int libusb_handle_events_timeout_completed(libusb_context*, struct timeval* tv, int* completed) {
    return handle_events(tv, completed);
}

int libusb_handle_events_timeout(libusb_context*, struct timeval* tv) {
    return handle_events(tv, nullptr);
}

int libusb_handle_events_completed(libusb_context*, int* completed) {
    const timeval tv = timeval_of(kEventWait);
    return handle_events(&tv, completed);
}

int libusb_handle_events(libusb_context*) {
    const timeval tv = timeval_of(kEventWait);
    return handle_events(&tv, nullptr);
}

}  // extern "C"
