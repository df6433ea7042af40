// Bulk IN transfers of the libusb stand-in as any USB client meets them: the chip sends whole
// packets of up to 512 bytes, two status bytes first, and never cuts one to the host's buffer.
#include <gtest/gtest.h>
#include <libusb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/clock/clock.h"
#include "sim/usb/usb_descriptors.h"
#include "sim/usb/virtual_usb.h"
#include "tests/usb/channel_a_fixture.h"

namespace veld::sim::usb {
namespace {

constexpr unsigned kBulkTimeoutMs = kChannelATimeoutMs;

class StandInBulk : public ChannelAFixture {
  protected:
    // Makes the chip hold @p answers pin-read answers, all of them ready to send.
    void queue_answers(std::size_t answers) {
        std::vector<unsigned char> commands(answers, 0x81);
        commands.push_back(0x87);
        int sent = 0;
        ASSERT_EQ(libusb_bulk_transfer(h_, out_endpoint(0), commands.data(),
                                       static_cast<int>(commands.size()), &sent, kBulkTimeoutMs),
                  0);
        ASSERT_EQ(sent, static_cast<int>(commands.size()));
        // The engine takes its time over the commands, the last answers come a little later.
        clock_.advance(std::chrono::milliseconds(1));
    }
    int read(std::vector<unsigned char>& buffer, int& got) {
        return libusb_bulk_transfer(h_, in_endpoint(0), buffer.data(),
                                    static_cast<int>(buffer.size()), &got, kBulkTimeoutMs);
    }
};

TEST_F(StandInBulk, ATransferWithLessRoomThanTheNextPacketOverflows) {
    struct Row {
        const char* name;
        std::size_t waiting;  ///< answer bytes the chip holds
        int buffer;           ///< size of the host's transfer
        int result;
        int got;            ///< bytes placed, status bytes included
        std::size_t after;  ///< answer bytes still held after the transfer
    };
    const Row rows[] = {
        {"a short packet fits", 100, 256, 0, 102, 0},
        {"a whole packet fits exactly", 510, 512, 0, 512, 0},
        {"a full packet ends a transfer of one packet", 700, 512, 0, 512, 190},
        {"two packets in a two-packet transfer", 700, 1024, 0, 704, 0},
        {"the packet is longer than the buffer", 300, 256, LIBUSB_ERROR_OVERFLOW, 0, 0},
        {"the second packet does not fit", 700, 600, LIBUSB_ERROR_OVERFLOW, 512, 0},
        {"a full-speed buffer on a high-speed chip", 100, 64, LIBUSB_ERROR_OVERFLOW, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(vendor_out(0x00, 1), 0);  // an empty queue to start from
        ASSERT_EQ(vendor_out(0x00, 2), 0);
        queue_answers(row.waiting);
        std::vector<unsigned char> buffer(static_cast<std::size_t>(row.buffer), 0);
        int got = -1;
        EXPECT_EQ(read(buffer, got), row.result);
        EXPECT_EQ(got, row.got);
        for (int p = 0; p < got; p += static_cast<int>(kHighSpeedPacket)) {
            EXPECT_EQ(buffer[static_cast<std::size_t>(p)], 0x32) << "status bytes at " << p;
        }
        // What is left comes next, in packets that fit.
        std::vector<unsigned char> rest(4096, 0);
        int left = 0;
        EXPECT_EQ(read(rest, left), 0);
        EXPECT_EQ(static_cast<std::size_t>(left), 2 + row.after);
    }
}

TEST_F(StandInBulk, WithNothingToSendTheStatusPacketFitsTheSmallestBuffer) {
    std::vector<unsigned char> buffer(2, 0);
    int got = -1;
    ASSERT_EQ(read(buffer, got), 0);
    EXPECT_EQ(got, 2);
    EXPECT_EQ(buffer, (std::vector<unsigned char>{0x32, 0x60}));
}

// The FT232H holds 1 KiB of answers and 1 KiB of commands. An engine whose answers fill its
// buffer waits for the host to read; the commands behind it wait in the chip, and a write
// with no room left ends at its time-out with the head sent. Every answer comes, in order.
TEST_F(StandInBulk, FullBuffersPushBackAndNothingIsLost) {
    struct Row {
        const char* name;
        int commands;  ///< pin reads written in one transfer, with no read between
        int result;
        int taken;
    };
    const Row rows[] = {
        {"the answers fit", 1000, 0, 1000},
        {"the engine waits with commands in the chip", 1800, 0, 1800},
        {"both buffers full: the rest is refused", 3000, LIBUSB_ERROR_TIMEOUT, 2048},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(vendor_out(0x00, 0), 0);  // an SIO reset: empty buffers to start from
        std::vector<unsigned char> commands(static_cast<std::size_t>(row.commands), 0x81);
        const Duration start = clock_.now();
        int sent = -1;
        EXPECT_EQ(libusb_bulk_transfer(h_, out_endpoint(0), commands.data(), row.commands, &sent,
                                       kBulkTimeoutMs),
                  row.result);
        EXPECT_EQ(sent, row.taken);
        if (row.result == LIBUSB_ERROR_TIMEOUT) {
            EXPECT_EQ(clock_.now() - start, std::chrono::milliseconds(kBulkTimeoutMs));
        }
        // The host reads until the chip has nothing more: one answer per command taken.
        std::size_t answers = 0;
        std::vector<unsigned char> buffer(4096, 0);
        for (int got = 4096; got > 2;) {
            ASSERT_EQ(read(buffer, got), 0);
            for (int p = 0; p < got; p += static_cast<int>(kHighSpeedPacket)) {
                answers += static_cast<std::size_t>(
                    std::min(got - p, static_cast<int>(kHighSpeedPacket)) - 2);
            }
        }
        EXPECT_EQ(answers, static_cast<std::size_t>(row.taken));
    }
}

// The chip has one latency timer, started by the first answer it holds back: a read that
// comes later gets the answer when that timer runs out, never a packet of status bytes first.
TEST_F(StandInBulk, AHeldAnswerLeavesWhenTheLatencyTimerOfItsFirstByteRunsOut) {
    std::vector<unsigned char> pinRead{0x81};
    int sent = 0;
    const Duration written = clock_.now();
    ASSERT_EQ(libusb_bulk_transfer(h_, out_endpoint(0), pinRead.data(), 1, &sent, kBulkTimeoutMs),
              0);
    clock_.advance(std::chrono::milliseconds(10));
    std::vector<unsigned char> buffer(512, 0);
    int got = 0;
    ASSERT_EQ(read(buffer, got), 0);
    EXPECT_EQ(got, 3) << "the status bytes and the answer";
    const Duration waited = clock_.now() - written;
    EXPECT_GE(waited, std::chrono::milliseconds(16));
    EXPECT_LT(waited, std::chrono::milliseconds(17)) << "16 ms from the answer, not from the read";
}

}  // namespace
}  // namespace veld::sim::usb
