// libusb's asynchronous transfers on the stand-in, called directly: each transfer ends in its
// callback, run from the event handler on the caller's thread, with the status, length and
// time libusb documents, on the same chip rules as the synchronous transfers.
#include <gtest/gtest.h>
#include <libusb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/clock/clock.h"
#include "sim/usb/usb_descriptors.h"
#include "sim/usb/virtual_usb.h"
#include "tests/usb/channel_a_fixture.h"

namespace veld::sim::usb {
namespace {

constexpr unsigned kTimeoutMs = kChannelATimeoutMs;

/// What a callback saw.
struct Ended {
    int calls = 0;
    libusb_transfer_status status = LIBUSB_TRANSFER_COMPLETED;
    int length = -1;
    Duration at{};
};

void LIBUSB_CALL on_end(libusb_transfer* t) {
    auto* e = static_cast<Ended*>(t->user_data);
    ++e->calls;
    e->status = t->status;
    e->length = t->actual_length;
    e->at = veld::clock().now();
}

class StandInAsync : public ChannelAFixture {
  protected:
    void TearDown() override {
        for (libusb_transfer* t : transfers_)
            libusb_free_transfer(t);
        ChannelAFixture::TearDown();
    }
    /// A bulk transfer on channel A (IN when @p in), with @p length bytes of @p fill.
    libusb_transfer* transfer(bool in, int length, unsigned timeout_ms, Ended& ended,
                              std::uint8_t fill = 0x81) {
        libusb_transfer* t = libusb_alloc_transfer(0);
        buffers_.emplace_back(static_cast<std::size_t>(length), fill);
        libusb_fill_bulk_transfer(t, h_, in ? in_endpoint(0) : out_endpoint(0),
                                  buffers_.back().data(), length, on_end, &ended, timeout_ms);
        transfers_.push_back(t);
        return t;
    }
    /// Handles events until @p ended has its callback.
    void run_until(const Ended& ended) {
        for (int round = 0; ended.calls == 0 && round < 1000; ++round) {
            timeval tv{1, 0};
            ASSERT_EQ(libusb_handle_events_timeout_completed(ctx_, &tv, nullptr), 0);
        }
        ASSERT_EQ(ended.calls, 1);
    }

    std::vector<libusb_transfer*> transfers_;
    std::vector<std::vector<unsigned char>> buffers_;
};

// Each row: what waits in the chip, the transfer, what happens to it, and how it ends. The
// unplug comes last: the chip stays away.
TEST_F(StandInAsync, TransfersEndInTheirCallbackWithStatusLengthAndTime) {
    struct Row {
        const char* name;
        int pin_reads;  ///< answers made to wait in the chip first (sent with 0x87)
        bool in;
        int length;
        unsigned timeout_ms;
        std::function<void(libusb_transfer*)> meanwhile;  ///< after the submission
        libusb_transfer_status status;
        int actual;
        Duration after;  ///< from the submission to the callback
    };
    using std::chrono::milliseconds;
    const auto none = [](libusb_transfer*) {};
    const Row rows[] = {
        {"answers waiting come at once", 3, true, 512, kTimeoutMs, none, LIBUSB_TRANSFER_COMPLETED,
         5, milliseconds(0)},
        {"nothing to send: the status bytes when the latency timer runs out", 0, true, 512,
         kTimeoutMs, none, LIBUSB_TRANSFER_COMPLETED, 2, milliseconds(16)},
        {"a time-out shorter than the latency timer", 0, true, 512, 5, none,
         LIBUSB_TRANSFER_TIMED_OUT, 0, milliseconds(5)},
        {"the packet is longer than the buffer", 300, true, 256, kTimeoutMs, none,
         LIBUSB_TRANSFER_OVERFLOW, 0, milliseconds(0)},
        {"short packets refused", 3, true, 512, kTimeoutMs,
         [](libusb_transfer* t) { t->flags |= LIBUSB_TRANSFER_SHORT_NOT_OK; },
         LIBUSB_TRANSFER_ERROR, 5, milliseconds(0)},
        {"a cancelled read", 0, true, 512, kTimeoutMs,
         [](libusb_transfer* t) { EXPECT_EQ(libusb_cancel_transfer(t), 0); },
         LIBUSB_TRANSFER_CANCELLED, 0, milliseconds(0)},
        {"a write the chip takes whole", 0, false, 1000, kTimeoutMs, none,
         LIBUSB_TRANSFER_COMPLETED, 1000, milliseconds(0)},
        {"a write beyond both full buffers ends at its time-out", 0, false, 3000, kTimeoutMs, none,
         LIBUSB_TRANSFER_TIMED_OUT, 2048, milliseconds(kTimeoutMs)},
        {"a cancelled write keeps the count of what went", 0, false, 3000, kTimeoutMs,
         [](libusb_transfer* t) { EXPECT_EQ(libusb_cancel_transfer(t), 0); },
         LIBUSB_TRANSFER_CANCELLED, 2048, milliseconds(0)},
        {"the chip unplugged meanwhile", 0, true, 512, kTimeoutMs,
         [](libusb_transfer*) {
             bus().bench().add_event({veld::clock().now() + milliseconds(3), PlugAction::Unplug,
                                      *bus().bench().board_bridge()});
         },
         LIBUSB_TRANSFER_NO_DEVICE, 0, milliseconds(3)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // An SIO reset: empty buffers to start from.
        ASSERT_EQ(libusb_control_transfer(h_, 0x40, 0x00, 0, 1, nullptr, 0, kTimeoutMs), 0);
        if (row.pin_reads > 0) {
            std::vector<unsigned char> commands(static_cast<std::size_t>(row.pin_reads), 0x81);
            commands.push_back(0x87);
            int sent = 0;
            ASSERT_EQ(libusb_bulk_transfer(h_, out_endpoint(0), commands.data(),
                                           static_cast<int>(commands.size()), &sent, kTimeoutMs),
                      0);
            clock_.advance(std::chrono::milliseconds(1));
        }
        Ended ended;
        libusb_transfer* t = transfer(row.in, row.length, row.timeout_ms, ended);
        const Duration submitted = clock_.now();
        ASSERT_EQ(libusb_submit_transfer(t), 0);
        EXPECT_EQ(libusb_submit_transfer(t), LIBUSB_ERROR_BUSY) << "already in flight";
        row.meanwhile(t);
        EXPECT_EQ(ended.calls, 0) << "callbacks run only from the event handler";
        run_until(ended);
        EXPECT_EQ(ended.status, row.status);
        EXPECT_EQ(ended.length, row.actual);
        EXPECT_EQ(ended.at - submitted, row.after);
        EXPECT_EQ(libusb_cancel_transfer(t), LIBUSB_ERROR_NOT_FOUND) << "no longer in flight";
    }
}

// A read in flight empties the chip while a write too big for its buffers waits: both end
// whole, the way a client overlaps its transfers.
TEST_F(StandInAsync, AReadInFlightLetsABigWriteThrough) {
    Ended wrote;
    Ended read;
    ASSERT_EQ(libusb_submit_transfer(transfer(false, 3000, kTimeoutMs, wrote)), 0);
    int answers = 0;
    while (wrote.calls == 0 || answers < 3000) {
        read = Ended{};
        libusb_transfer* in = transfer(true, 4096, kTimeoutMs, read);
        ASSERT_EQ(libusb_submit_transfer(in), 0);
        run_until(read);
        ASSERT_EQ(read.status, LIBUSB_TRANSFER_COMPLETED);
        for (int p = 0; p < read.length; p += static_cast<int>(kHighSpeedPacket))
            answers += std::min(read.length - p, static_cast<int>(kHighSpeedPacket)) - 2;
        ASSERT_LT(clock_.now(), Duration(std::chrono::seconds(1))) << "stuck";
    }
    EXPECT_EQ(wrote.status, LIBUSB_TRANSFER_COMPLETED);
    EXPECT_EQ(wrote.length, 3000);
    EXPECT_EQ(answers, 3000);
}

TEST_F(StandInAsync, EventHandlingKeepsLibusbsContract) {
    // A completed flag already set: the handler returns at once, without waiting.
    int completed = 1;
    timeval tv{1, 0};
    const Duration before = clock_.now();
    EXPECT_EQ(libusb_handle_events_timeout_completed(ctx_, &tv, &completed), 0);
    EXPECT_EQ(clock_.now(), before);
    // Nothing in flight: the handler waits its whole time-out.
    completed = 0;
    EXPECT_EQ(libusb_handle_events_timeout_completed(ctx_, &tv, &completed), 0);
    EXPECT_EQ(clock_.now() - before, std::chrono::seconds(1));
    timeval bad{0, -1};
    EXPECT_EQ(libusb_handle_events_timeout(ctx_, &bad), LIBUSB_ERROR_INVALID_PARAM);

    // FREE_TRANSFER frees the transfer (and FREE_BUFFER its buffer) after the callback; a
    // leak or a double free shows under the sanitizers.
    Ended ended;
    libusb_transfer* t = libusb_alloc_transfer(0);
    auto* buffer = static_cast<unsigned char*>(std::malloc(512));
    libusb_fill_bulk_transfer(t, h_, in_endpoint(0), buffer, 512, on_end, &ended, kTimeoutMs);
    t->flags = LIBUSB_TRANSFER_FREE_TRANSFER | LIBUSB_TRANSFER_FREE_BUFFER;
    ASSERT_EQ(libusb_submit_transfer(t), 0);
    run_until(ended);
    EXPECT_EQ(ended.length, 2);

    // A transfer on a closed handle, or on a chip no longer there.
    Ended unplugged;
    libusb_transfer* late = transfer(true, 512, kTimeoutMs, unplugged);
    const BridgeId board = *bus().bench().board_bridge();
    bus().bench().unplug(board);
    EXPECT_EQ(libusb_submit_transfer(late), LIBUSB_ERROR_NO_DEVICE);
    bus().bench().plug(board);
    libusb_device** list = nullptr;
    ASSERT_EQ(libusb_get_device_list(ctx_, &list), 1);
    libusb_device_handle* other = nullptr;
    ASSERT_EQ(libusb_open(list[0], &other), 0);
    libusb_free_device_list(list, 1);
    libusb_close(other);
    late->dev_handle = other;
    EXPECT_EQ(libusb_submit_transfer(late), LIBUSB_ERROR_NO_DEVICE);
    EXPECT_EQ(unplugged.calls, 0);
}

}  // namespace
}  // namespace veld::sim::usb
