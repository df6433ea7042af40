#pragma once
// What the libusb functions of the stand-in share (libusb_api.cpp, the synchronous ones and
// the devices; async_transfers.cpp, the asynchronous ones): libusb's opaque types, the record
// of each call, and the chip's side of a bulk transfer, so that a transfer submitted and one
// waited for follow the same rules.

#include <libusb.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/clock/clock.h"
#include "sim/bench.h"
#include "sim/usb/virtual_usb.h"

struct libusb_context {
    int users = 0;
};

struct libusb_device {
    int refs = 1;
    veld::sim::usb::DeviceId id;
};

struct libusb_device_handle {
    libusb_device* dev = nullptr;
    unsigned claimed = 0;  ///< bit n: interface n
};

namespace veld::sim::usb {

/// The status a fail rule names, as the libusb error nearest to it.
int usb_error_of(FT_STATUS s);

/// One call into the stand-in on its way into the traffic record.
class Call {
  public:
    /// @p op, as the names given to value(), is a string literal: the record holds it.
    explicit Call(const char* op);
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    /// The bus, set up from the environment on first use.
    static VirtualUsb& bus();

    void value(const char* name, std::int64_t v) { e_.values.emplace_back(name, v); }
    void bridge(int id) { e_.bridge = id; }
    void bytes(TrafficEntry::Direction d, std::uint32_t requested, const std::uint8_t* data,
               std::uint32_t done);
    /// Records the call with its @p result (a libusb error, or 0 and up for success).
    int done(int result);

    /// Runs the fault rules named by this call's libusb name or by the bridge call @p alias
    /// (if any) for @p b; stray bytes and bad-command replies go into @p ch's queue at once.
    void faults(const char* alias, Bridge* b, Channel* ch);

    int fail = 0;                      ///< an injected libusb error, or 0
    bool unplug = false;               ///< the device goes during this call
    std::uint32_t limit = UINT32_MAX;  ///< short transfer

  private:
    TrafficEntry e_;
};

/// Handles from libusb_open that libusb_close has not yet closed.
void handle_opened(libusb_device_handle* h);
void handle_closed(libusb_device_handle* h);
[[nodiscard]] bool handle_is_open(libusb_device_handle* h);

/// The bridge behind an open handle while its plug-in lasts, else nullptr.
Bridge* live(libusb_device_handle* h);

/// Channel of a bulk endpoint: OUT 0x02, 0x04; IN 0x81, 0x83.
bool endpoint_channel(Bridge& b, unsigned char endpoint, std::size_t& channel);

/// Sleeps until @p until on the clock in force, running the bench's timed events on the way.
void wait_until(Duration until);

/// What one bulk IN transfer brought.
struct Packets {
    std::size_t length = 0;  ///< bytes placed in the transfer's buffer, status bytes included
    std::size_t lost = 0;    ///< data bytes of a packet that did not fit
    bool overflow = false;   ///< the chip sent a packet longer than the room left
};

/// The chip's side of one bulk IN transfer, from the moment the host starts asking. The chip
/// has one latency timer. With answers held back it runs from the first of them, and its
/// expiry sends them; with nothing to send it still answers the IN token when the timer runs
/// out, with a packet of the two status bytes alone, whatever answers are still on their way:
/// they come with a later transfer.
class InTransfer {
  public:
    InTransfer(const Channel& ch, Duration start);
    /// True when the chip answers at @p now.
    [[nodiscard]] bool ready(Channel& ch, Duration now) const;
    /// When the chip may answer next: an answer on its way, the timer, or a bench event.
    [[nodiscard]] Duration next_due(const Channel& ch, Duration now) const;
    /// The chip's answer at @p now, in whole packets (see fill_packets) placed in @p data,
    /// with at most @p data_limit data bytes.
    Packets answer(Channel& ch, unsigned char* data, int length, std::uint32_t data_limit,
                   Duration now) const;

  private:
    Duration status_due_;
};

/// The chip's side of one bulk OUT transfer: the chip takes what its buffers have room for and
/// NAKs the rest; the host controller offers the rest again until the chip has taken it all
/// or the transfer's time-out ends it.
class OutTransfer {
  public:
    /// @p offered: the bytes the host sends (a short-transfer fault may cap them).
    explicit OutTransfer(std::size_t offered) : offered_(offered) {}
    /// Offers the rest of @p data at @p now. @return the bytes the chip took this time.
    std::size_t offer(Channel& ch, const unsigned char* data, Duration now);
    /// Counts @p n bytes as taken without offering them (they reached a chip that then lost
    /// power).
    void taken(std::size_t n) { sent_ += n; }
    [[nodiscard]] std::size_t sent() const { return sent_; }
    [[nodiscard]] bool all_taken() const { return sent_ == offered_; }
    /// When to offer again, if the chip makes room by itself.
    [[nodiscard]] static std::optional<Duration> next_room(const Channel& ch) {
        return ch.next_room();
    }

  private:
    std::size_t offered_;
    std::size_t sent_ = 0;
};

/// Packs what the chip may send at @p now into packets of at most the endpoint's size, each
/// headed by the two modem-status bytes; a packet shorter than the maximum ends the transfer,
/// and so does a buffer filled with whole packets. The chip never cuts a packet to the host's
/// buffer: the host controller asks for packets, not bytes, and a packet longer than the room
/// left in the transfer is a babble, which libusb reports as LIBUSB_ERROR_OVERFLOW. The chip
/// has sent that packet all the same, so its data is gone; the packets before it count.
Packets fill_packets(Channel& ch, unsigned char* data, int length, std::uint32_t data_limit,
                     Duration now);

/// Ends the asynchronous transfers of @p h, which is being closed (async_transfers.cpp).
void end_transfers_of(libusb_device_handle* h);

}  // namespace veld::sim::usb
