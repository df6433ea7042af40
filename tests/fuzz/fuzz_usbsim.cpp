// The libusb stand-in takes whatever a USB client sends: control requests of any type,
// number, value, index and length, bulk OUT data and bulk IN reads of any size, on any
// endpoint, at any time. The input scripts such a client against one bridge of a fresh bench,
// through the stand-in's own libusb functions and on virtual time; whatever comes in:
//   - a control transfer gives at most wLength bytes and writes nothing past what it returns
//     (an OUT transfer writes nothing at all into the caller's buffer);
//   - a bulk OUT transfer that succeeds has taken every byte;
//   - a bulk IN transfer fills at most the buffer asked for, every max-size packet of it
//     begins with the two modem-status bytes, and it brings at least those two bytes (the chip
//     answers every IN token once its latency timer runs out), no later than the latency
//     timer: a time-out comes only from a transfer time-out shorter than that;
//   - once the bridge is unplugged, every transfer on its handle fails with NO_DEVICE.
#include <libusb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/clock/clock.h"
#include "sim/bench.h"
#include "sim/usb/ftdi_requests.h"
#include "sim/usb/hooks.h"
#include "sim/usb/usb_descriptors.h"

namespace {

namespace usb = veld::sim::usb;

/// Longest bulk IN asked for: a few packets more than libftdi1's default chunk.
constexpr std::size_t kMaxBulkIn = 16384;
/// Bytes a buffer holds past what the call may touch, to see that it touched nothing there.
constexpr std::uint8_t kUntouched = 0xA5;

/// Reads the fuzz input front to back; past its end every read is 0.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    [[nodiscard]] bool empty() const { return pos_ >= size_; }
    std::uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | (u8() << 8)); }
    /// Up to @p n bytes of the input (fewer at its end).
    std::vector<std::uint8_t> bytes(std::size_t n) {
        const std::size_t take = std::min(n, size_ - std::min(pos_, size_));
        std::vector<std::uint8_t> out(data_ + pos_, data_ + pos_ + take);
        pos_ += take;
        return out;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

/// Commands whose third byte is the high byte of a 16-bit byte count: the byte-mode shifting
/// commands and the clock-only 0x8F. Clocking runs bit by bit on the pins, so a count near
/// 65536 costs about a second.
bool takes_byte_count(std::uint8_t opcode) {
    return (opcode < 0x80 && (opcode & 0x02) == 0) || opcode == 0x8F;
}

/// Bits clocked on a channel past which the rest of the input is left out.
constexpr std::uint64_t kBitBudget = 1u << 18;

/// Cuts the byte counts of what goes to one channel to their lowest high bit (counts up to 512
/// bytes), as fuzz_mpsse does. Where commands begin is the engine's business, so every byte
/// two places after one that may open such a command is cut, across transfers: a data byte cut
/// by mistake changes nothing checked here.
class CountCut {
  public:
    void apply(std::vector<std::uint8_t>& bytes) {
        for (std::uint8_t& b : bytes) {
            if (takes_byte_count(before_[0]))
                b &= 0x01;
            before_[0] = before_[1];
            before_[1] = b;
        }
    }

  private:
    std::uint8_t before_[2] = {0x80, 0x80};  ///< the last two bytes sent, oldest first
};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "USB stand-in: %s\n", what);
    std::abort();
}

void check(bool ok, const char* what) {
    if (!ok)
        fail(what);
}

bool untouched(const std::vector<std::uint8_t>& buffer, std::size_t from) {
    return std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(from), buffer.end(),
                       [](std::uint8_t b) { return b == kUntouched; });
}

/// One client of the virtual bus with one open bridge.
class Client {
  public:
    Client(veld::VirtualClock& clock, veld::sim::Bench& bench, veld::sim::BridgeId bridge)
        : clock_(clock), bench_(bench), bridge_(bridge) {}
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    ~Client() { close(); }

    /// Opens the bridge as it is now plugged in and claims every interface.
    void open() {
        close();
        libusb_device** list = nullptr;
        const ssize_t n = libusb_get_device_list(nullptr, &list);
        check(n >= 0, "the device list failed");
        for (ssize_t i = 0; i < n && handle_ == nullptr; ++i) {
            if (libusb_open(list[i], &handle_) != 0)
                handle_ = nullptr;
        }
        libusb_free_device_list(list, 1);
        if (handle_ == nullptr)
            return;
        unplugged_ = false;
        for (int i = 0; i < interfaces(); ++i)
            check(libusb_claim_interface(handle_, i) == 0, "claim of a free interface failed");
    }

    void close() {
        if (handle_ != nullptr)
            libusb_close(handle_);
        handle_ = nullptr;
    }

    void control(Input& in) {
        const std::uint8_t type = in.u8();
        const std::uint8_t request = in.u8();
        const std::uint16_t value = in.u16();
        const std::uint16_t index = in.u16();
        const std::uint16_t length = static_cast<std::uint16_t>(in.u16() % (kMaxBulkIn + 1));
        const bool toHost = (type & LIBUSB_ENDPOINT_IN) != 0;
        std::vector<std::uint8_t> buffer(length, kUntouched);
        std::vector<std::uint8_t> sent;
        if (!toHost) {
            sent = in.bytes(length);
            std::copy(sent.begin(), sent.end(), buffer.begin());
            sent.resize(length, kUntouched);
        }
        const int r = libusb_control_transfer(handle_, type, request, value, index,
                                              length > 0 ? buffer.data() : nullptr, length, 1000);
        check(r <= static_cast<int>(length), "a control transfer gave more than wLength");
        if (!toHost)
            check(buffer == sent, "an OUT control transfer wrote into the data it sent");
        else
            check(untouched(buffer, r > 0 ? static_cast<std::size_t>(r) : 0),
                  "a control transfer wrote past what it returned");
        expect_gone(r);
    }

    void bulk_out(Input& in) {
        const unsigned char endpoint = pick_endpoint(in, false);
        std::vector<std::uint8_t> data = in.bytes(in.u16() % 1024);
        for (std::size_t i = 0; i < cuts_.size(); ++i) {
            if (endpoint == usb::out_endpoint(i))
                cuts_[i].apply(data);
        }
        std::vector<std::uint8_t> buffer = data;
        int done = -1;
        const int r =
            libusb_bulk_transfer(handle_, endpoint, buffer.empty() ? nullptr : buffer.data(),
                                 static_cast<int>(buffer.size()), &done, in.u8());
        check(buffer == data, "a bulk OUT transfer changed the data it sent");
        check(done >= 0 && done <= static_cast<int>(data.size()), "bulk OUT count out of range");
        if (r == 0)
            check(done == static_cast<int>(data.size()), "a bulk OUT transfer left bytes behind");
        expect_gone(r);
    }

    void bulk_in(Input& in) {
        const unsigned char endpoint = pick_endpoint(in, true);
        const std::size_t length = in.u16() % (kMaxBulkIn + 1);
        const unsigned timeout = in.u8();
        std::vector<std::uint8_t> buffer(length + 64, kUntouched);
        const unsigned latency = latency_of(endpoint);
        const veld::Duration start = clock_.now();
        int done = -1;
        const int r = libusb_bulk_transfer(handle_, endpoint, buffer.data(),
                                           static_cast<int>(length), &done, timeout);
        const veld::Duration took = clock_.now() - start;
        check(done >= 0 && static_cast<std::size_t>(done) <= length,
              "a bulk IN transfer filled more than the buffer asked for");
        check(untouched(buffer, static_cast<std::size_t>(done)),
              "a bulk IN transfer wrote past the count it gave");
        if (r == 0) {
            for (std::size_t at = 0; at < static_cast<std::size_t>(done);
                 at += usb::kHighSpeedPacket) {
                check(buffer[at] == usb::kModemStatus0 && at + 1 < static_cast<std::size_t>(done) &&
                          buffer[at + 1] == usb::kModemStatus1,
                      "a packet does not begin with the two status bytes");
            }
            check(length < 2 || done >= 2, "a bulk IN transfer brought not even the status bytes");
            check(took <= std::chrono::milliseconds(latency),
                  "a bulk IN transfer waited past the latency timer");
        }
        if (r == LIBUSB_ERROR_TIMEOUT) {
            check(timeout != 0 && timeout < latency, "a bulk IN transfer timed out early");
            check(took == std::chrono::milliseconds(timeout), "time-out at the wrong time");
        }
        expect_gone(r);
    }

    void unplug() {
        bench_.unplug(bridge_);
        unplugged_ = true;
    }

    void plug() { bench_.plug(bridge_); }

    [[nodiscard]] bool has_handle() const { return handle_ != nullptr; }

    /// True once a channel has clocked more bits than the budget allows.
    [[nodiscard]] bool spent() const {
        for (int i = 0; i < interfaces(); ++i) {
            const veld::sim::MpsseEngine* e = bench_.engine(bridge_, static_cast<std::size_t>(i));
            if (e != nullptr && e->counters().bits_clocked > kBitBudget)
                return true;
        }
        return false;
    }

  private:
    int interfaces() const {
        const veld::sim::Bridge* b = bench_.bridge(bridge_);
        return b != nullptr ? static_cast<int>(b->channel_count()) : 0;
    }

    /// One of the bridge's bulk endpoints of the direction asked for, mostly; now and then any
    /// endpoint number of that direction.
    static unsigned char pick_endpoint(Input& in, bool toHost) {
        const std::uint8_t pick = in.u8();
        if (pick >= 0xF0) {
            const std::uint8_t number = in.u8() & 0x7F;
            return static_cast<unsigned char>(toHost ? number | LIBUSB_ENDPOINT_IN : number);
        }
        const std::size_t channel = pick & 1;
        return toHost ? usb::in_endpoint(channel) : usb::out_endpoint(channel);
    }

    /// The latency timer of the channel behind @p endpoint (the longest one when there is
    /// none: the call then fails without waiting anyway).
    unsigned latency_of(unsigned char endpoint) const {
        const veld::sim::Bridge* b = bench_.bridge(bridge_);
        unsigned ms = 255;
        if (b == nullptr)
            return ms;
        for (std::size_t i = 0; i < b->channel_count(); ++i) {
            if (endpoint == usb::in_endpoint(i))
                ms = b->channel(i).settings.latency_ms;
        }
        return ms;
    }

    void expect_gone(int r) const {
        if (unplugged_)
            check(r == LIBUSB_ERROR_NO_DEVICE, "a transfer on an unplugged bridge did not fail");
    }

    veld::VirtualClock& clock_;
    veld::sim::Bench& bench_;
    veld::sim::BridgeId bridge_;
    libusb_device_handle* handle_ = nullptr;
    bool unplugged_ = false;
    std::array<CountCut, 2> cuts_;  ///< per channel
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = libusb_init(nullptr) == 0;
    if (!started)
        fail("libusb_init failed");
    Input in(data, size);
    veld::VirtualClock clock;
    veld_usbsim_use_clock(&clock);
    veld::sim::Bench& bench = *veld_usbsim_bench();
    bench.reset();
    // The bench: an FT232H or an FT2232H, the latency hold on or off.
    const std::uint8_t setup = in.u8();
    veld::sim::BenchOptions options;
    options.latency_hold = (setup & 2) == 0;
    bench.set_options(options);
    bench.clear();
    veld::sim::BridgeSpec spec;
    spec.type = (setup & 1) != 0 ? FT_DEVICE_2232H : FT_DEVICE_232H;
    const veld::sim::BridgeId bridge = bench.add_bridge(spec);
    {
        Client client(clock, bench, bridge);
        client.open();
        if (!client.has_handle())
            fail("the bridge did not open");
        for (int steps = 0; !in.empty() && steps < 256 && !client.spent(); ++steps) {
            switch (in.u8() % 8) {
                case 0:
                    client.control(in);
                    break;
                case 1:
                case 2:
                    client.bulk_out(in);
                    break;
                case 3:
                case 4:
                    client.bulk_in(in);
                    break;
                case 5:
                    clock.advance(std::chrono::microseconds(in.u16()));
                    break;
                case 6:
                    client.unplug();
                    break;
                default:
                    // Plugged again (a no-op while it is in), then opened afresh.
                    client.plug();
                    client.open();
                    break;
            }
        }
    }
    veld_usbsim_use_clock(nullptr);
    return 0;
}
