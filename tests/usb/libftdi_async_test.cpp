// Debian's libftdi1 over the libusb stand-in (LD_LIBRARY_PATH names its folder), with its
// asynchronous transfers (ftdi_read_data_submit, ftdi_write_data_submit,
// ftdi_transfer_data_done, ftdi_transfer_data_cancel) and the chip's bit-bang modes, as any
// client of libftdi1 uses them. The stand-in runs on this test's virtual clock.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/time.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/mpsse/mpsse_vocabulary.h"
#include "sim/bench.h"
#include "sim/usb/bridge_calls.h"
#include "sim/usb/hooks.h"
#include "tests/support/spi_by_hand.h"

// Last: libftdi1's header defines the MPSSE opcodes as macros, which the names above declare.
#include <ftdi.h>
#include <libusb.h>

namespace veld::sim::usb {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr int kVendor = 0x0403;
constexpr int kProduct232H = 0x6014;

template <typename Hook>
Hook find_hook(const char* name) {
    return reinterpret_cast<Hook>(dlsym(RTLD_DEFAULT, name));
}

/// Every change of the low byte, with its time.
struct Changes : PinListener {
    void on_levels(std::uint16_t before, std::uint16_t after, PinTime t, bool) override {
        if ((before & 0xFF) != (after & 0xFF))
            seen.push_back(
                {t, static_cast<std::uint8_t>(before), static_cast<std::uint8_t>(after)});
    }
    struct Change {
        PinTime t;
        std::uint8_t before;
        std::uint8_t after;
    };
    std::vector<Change> seen;
};

class LibftdiOnStandIn : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto bench_hook = find_hook<BenchHook>(kBenchHookName);
        const auto clock_hook = find_hook<ClockHook>(kClockHookName);
        ASSERT_NE(bench_hook, nullptr) << "the libusb stand-in is not loaded";
        ASSERT_NE(clock_hook, nullptr);
        install_clock(&clock_);
        clock_hook(&clock_);
        bench_ = bench_hook();
        bench_->reset();
        ftdi_ = ftdi_new();
        ASSERT_NE(ftdi_, nullptr);
        ASSERT_EQ(ftdi_usb_open(ftdi_, kVendor, kProduct232H), 0) << ftdi_get_error_string(ftdi_);
    }
    void TearDown() override {
        if (ftdi_ != nullptr) {
            static_cast<void>(ftdi_usb_close(ftdi_));  // the chip may be unplugged by now
            ftdi_free(ftdi_);
        }
        if (const auto clock_hook = find_hook<ClockHook>(kClockHookName))
            clock_hook(nullptr);
        install_clock(nullptr);
    }
    Channel& channel() { return bench_->bridge(*bench_->board_bridge())->channel(0); }
    void mpsse() {
        ASSERT_EQ(ftdi_set_bitmode(ftdi_, 0, BITMODE_RESET), 0);
        ASSERT_EQ(ftdi_set_bitmode(ftdi_, 0, BITMODE_MPSSE), 0);
    }
    std::uint8_t pins() {
        unsigned char p = 0;
        EXPECT_EQ(ftdi_read_pins(ftdi_, &p), 0);
        return p;
    }
    /// Statuses of the asynchronous transfers on @p endpoint that ended since @p from.
    std::vector<int> statuses(unsigned endpoint, std::size_t from) {
        std::vector<int> out;
        const auto& entries = bench_->traffic().entries();
        for (std::size_t i = from; i < entries.size(); ++i) {
            const TrafficEntry& e = entries[i];
            if (e.op != kUsbSubmit)
                continue;
            std::optional<std::int64_t> ep;
            std::optional<std::int64_t> status;
            for (const auto& [name, v] : e.values) {
                if (name == "endpoint")
                    ep = v;
                if (name == "status")
                    status = v;
            }
            if (ep == static_cast<std::int64_t>(endpoint) && status)
                out.push_back(static_cast<int>(*status));
        }
        return out;
    }

    VirtualClock clock_;
    Bench* bench_ = nullptr;
    ftdi_context* ftdi_ = nullptr;
};

Bytes pin_reads(int n, bool send_immediate) {
    Bytes out(static_cast<std::size_t>(n), 0x81);
    if (send_immediate)
        out.push_back(0x87);
    return out;
}

TEST_F(LibftdiOnStandIn, AsynchronousTransfers) {
    enum class Meanwhile : std::uint8_t { Nothing, Cancel, UnplugSoon, UnplugFirst };
    struct Row {
        const char* name;
        Bytes commands;  ///< written with ftdi_write_data_submit, 1 ms before the read
        unsigned chunk;  ///< libftdi1's read transfer size
        int read_timeout_ms;
        int size;  ///< asked of ftdi_read_data_submit
        Meanwhile meanwhile;
        int result;  ///< of ftdi_transfer_data_done on the read
        std::vector<int> in_statuses;
    };
    const Row rows[] = {
        {"answers read back",
         pin_reads(3, true),
         4096,
         5000,
         3,
         Meanwhile::Nothing,
         3,
         {LIBUSB_TRANSFER_COMPLETED}},
        // libftdi1 submits the read again after each time-out (at 6, 11 and 16 ms); the answer
        // comes with the latency timer, 16 ms after the answer was complete, a moment after
        // its command.
        {"a read time-out shorter than the latency timer",
         pin_reads(1, false),
         4096,
         5,
         1,
         Meanwhile::Nothing,
         1,
         {LIBUSB_TRANSFER_TIMED_OUT, LIBUSB_TRANSFER_TIMED_OUT, LIBUSB_TRANSFER_TIMED_OUT,
          LIBUSB_TRANSFER_COMPLETED}},
        {"two packets in a transfer of two",
         pin_reads(700, true),
         1024,
         5000,
         510,
         Meanwhile::Nothing,
         510,
         {LIBUSB_TRANSFER_COMPLETED}},
        {"the second packet overflows a transfer of 600 bytes",
         pin_reads(700, true),
         600,
         5000,
         510,
         Meanwhile::Nothing,
         -1,
         {LIBUSB_TRANSFER_OVERFLOW}},
        {"a read cancelled", {}, 4096, 5000, 10, Meanwhile::Cancel, 0, {LIBUSB_TRANSFER_CANCELLED}},
        {"the chip pulled out during the read",
         {},
         4096,
         5000,
         10,
         Meanwhile::UnplugSoon,
         -1,
         {LIBUSB_TRANSFER_NO_DEVICE}},
        {"the chip pulled out before",
         pin_reads(1, true),
         4096,
         5000,
         10,
         Meanwhile::UnplugFirst,
         0,
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bench_->reset();
        if (ftdi_->usb_dev != nullptr)
            static_cast<void>(ftdi_usb_close(ftdi_));  // its chip went with the reset
        ASSERT_EQ(ftdi_usb_open(ftdi_, kVendor, kProduct232H), 0);
        mpsse();
        ASSERT_EQ(ftdi_read_data_set_chunksize(ftdi_, row.chunk), 0);
        ftdi_->usb_read_timeout = row.read_timeout_ms;
        const std::size_t from = bench_->traffic().entries().size();
        if (row.meanwhile == Meanwhile::UnplugFirst)
            bench_->unplug(*bench_->board_bridge());
        Bytes commands = row.commands;
        if (!commands.empty()) {
            ftdi_transfer_control* w =
                ftdi_write_data_submit(ftdi_, commands.data(), static_cast<int>(commands.size()));
            if (row.meanwhile == Meanwhile::UnplugFirst) {
                EXPECT_EQ(w, nullptr);
            } else {
                ASSERT_NE(w, nullptr);
                EXPECT_EQ(ftdi_transfer_data_done(w), static_cast<int>(commands.size()));
            }
        }
        clock_.advance(std::chrono::milliseconds(1));
        Bytes buffer(static_cast<std::size_t>(row.size), 0xEE);
        ftdi_transfer_control* r = ftdi_read_data_submit(ftdi_, buffer.data(), row.size);
        if (row.meanwhile == Meanwhile::UnplugFirst) {
            EXPECT_EQ(r, nullptr) << "the submission fails: no device";
            EXPECT_EQ(statuses(0x81, from), row.in_statuses);
            continue;
        }
        ASSERT_NE(r, nullptr);
        if (row.meanwhile == Meanwhile::Cancel) {
            timeval tv{1, 0};
            ftdi_transfer_data_cancel(r, &tv);
            EXPECT_EQ(buffer, Bytes(buffer.size(), 0xEE));
        } else {
            if (row.meanwhile == Meanwhile::UnplugSoon) {
                bench_->add_event({clock_.now() + std::chrono::milliseconds(5), PlugAction::Unplug,
                                   *bench_->board_bridge()});
            }
            EXPECT_EQ(ftdi_transfer_data_done(r), row.result);
        }
        EXPECT_EQ(statuses(0x81, from), row.in_statuses);
        if (row.result > 0 && row.meanwhile == Meanwhile::Nothing) {
            // A pin read answers with the low byte's levels.
            EXPECT_EQ(buffer, Bytes(buffer.size(), pins()));
        }
    }
}

// A write bigger than the chip's two 1 KiB buffers goes through while a read in flight
// empties them: both submitted, then waited for.
TEST_F(LibftdiOnStandIn, AReadInFlightLetsABigWriteThrough) {
    mpsse();
    Bytes commands = pin_reads(3000, true);
    Bytes answers(3000, 0);
    ftdi_transfer_control* w =
        ftdi_write_data_submit(ftdi_, commands.data(), static_cast<int>(commands.size()));
    ftdi_transfer_control* r = ftdi_read_data_submit(ftdi_, answers.data(), 3000);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ftdi_transfer_data_done(w), 3001);
    EXPECT_EQ(ftdi_transfer_data_done(r), 3000);
    EXPECT_EQ(answers, Bytes(3000, pins()));
}

using veld::test::spi_by_hand;

constexpr std::uint8_t kSpiMask = veld::test::kSpiByHandMask;

TEST_F(LibftdiOnStandIn, AsynchronousBitBangClocksTheSwitchByHand) {
    ASSERT_EQ(ftdi_set_bitmode(ftdi_, kSpiMask, BITMODE_BITBANG), 0);
    // libftdi1 asks for four times the rate in bit-bang mode: 38400 baud, a byte every
    // 1 / (16 * 38400) s.
    ASSERT_EQ(ftdi_set_baudrate(ftdi_, 9600), 0);
    Changes changes;
    channel().bus.add_listener(&changes);
    Bytes frame = spi_by_hand(0x35);
    ASSERT_EQ(ftdi_write_data(ftdi_, frame.data(), static_cast<int>(frame.size())),
              static_cast<int>(frame.size()));
    clock_.advance(std::chrono::milliseconds(1));
    // CS high, SCK and SDO low; SDI and the high nibble are inputs.
    EXPECT_EQ(pins() & kSpiMask, 1u << pins::CS_SWITCH);
    EXPECT_EQ(*bench_->switch_state(*bench_->board_bridge()), 0x35);
    channel().bus.remove_listener(&changes);
    // Each byte a change of the lines, one bit-bang clock apart (1 / (16 * 38400) s), the
    // last one 17 clocks after the first; SDO never changes with a rising SCK (a DOUT change
    // on SDI, an input, is the switch's own).
    constexpr PinTime kPeriod = 1'627'604;
    int rises = 0;
    PinTime first = -1;
    PinTime last = -1;
    for (const Changes::Change& c : changes.seen) {
        if ((c.before ^ c.after) & kSpiMask) {
            if (first < 0)
                first = c.t;
            EXPECT_EQ((c.t - first) % kPeriod, 0) << "at " << c.t;
            last = c.t;
        }
        if ((c.after & pins::SCK) != 0 && (c.before & pins::SCK) == 0) {
            ++rises;
            EXPECT_EQ(c.before & pins::SDO, c.after & pins::SDO);
        }
    }
    EXPECT_EQ(last - first, 17 * kPeriod);
    EXPECT_EQ(rises, 8);
    unsigned char none = 0;
    EXPECT_EQ(ftdi_read_data(ftdi_, &none, 1), 0) << "asynchronous mode sends nothing back";
}

TEST_F(LibftdiOnStandIn, SynchronousBitBangReadsTheLinesBeforeEachByteThenMpsseAsBefore) {
    ASSERT_EQ(ftdi_set_bitmode(ftdi_, kSpiMask, BITMODE_SYNCBB), 0);
    ASSERT_EQ(ftdi_set_baudrate(ftdi_, 9600), 0);
    for (const std::uint8_t value : {0x35, 0xC0}) {
        Bytes frame = spi_by_hand(value);
        ASSERT_EQ(ftdi_write_data(ftdi_, frame.data(), static_cast<int>(frame.size())),
                  static_cast<int>(frame.size()));
        Bytes samples(frame.size(), 0);
        int got = 0;
        for (int round = 0; got < static_cast<int>(samples.size()) && round < 100; ++round) {
            const int n =
                ftdi_read_data(ftdi_, samples.data() + got, static_cast<int>(samples.size()) - got);
            ASSERT_GE(n, 0);
            got += n;
        }
        ASSERT_EQ(got, static_cast<int>(frame.size()));
        // One byte behind: each sample shows the outputs of the byte before it; the mask
        // keeps the high nibble inputs, on their pull-ups.
        for (std::size_t i = 1; i < frame.size(); ++i) {
            EXPECT_EQ(samples[i] & kSpiMask, frame[i - 1] & kSpiMask) << i;
            EXPECT_EQ(samples[i] & 0xF0, 0xF0) << i;
        }
        if (value == 0xC0) {
            // The second frame shifts the first out on DOUT (SDI), MSB first.
            std::uint8_t shifted = 0;
            for (std::size_t i = 2; i < 18; i += 2)
                shifted =
                    static_cast<std::uint8_t>((shifted << 1) | ((samples[i] & pins::SDI) ? 1 : 0));
            EXPECT_EQ(shifted, 0x35);
        }
    }
    EXPECT_EQ(*bench_->switch_state(*bench_->board_bridge()), 0xC0);
    // Back to MPSSE: the program's frames work as before.
    mpsse();
    Bytes setup = {0x86, 0x1D, 0x00, 0x8A, 0x8D, 0x97, 0x80, 0xF8, 0xFB, 0x82, 0x0F,
                   0xCF, 0x80, 0xF0, 0xFB, 0x11, 0x00, 0x00, 0x5A, 0x80, 0xF8, 0xFB};
    ASSERT_EQ(ftdi_write_data(ftdi_, setup.data(), static_cast<int>(setup.size())),
              static_cast<int>(setup.size()));
    clock_.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(*bench_->switch_state(*bench_->board_bridge()), 0x5A);
}

}  // namespace
}  // namespace veld::sim::usb
