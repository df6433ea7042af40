#pragma once
// A fresh bench on virtual time for each test, and the byte helpers the model tests share.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/d2xx/d2xx.h"
#include "sim/bench.h"

namespace veld::sim::test {

using Bytes = std::vector<std::uint8_t>;

/// The program's set-up block: divisor 0x001D, divide-by-5 off, 2-phase, no adaptive clock,
/// ADBUS idle F8/FB, ACBUS idle 0F/CF.
inline const Bytes kSetup = {0x86, 0x1D, 0x00, 0x8A, 0x8D, 0x97,
                             0x80, 0xF8, 0xFB, 0x82, 0x0F, 0xCF};
/// Write frame: one byte 0x05 on chip select 3, mode word 2.
inline const Bytes kWrite05 = {0x80, 0xF0, 0xFB, 0x82, 0x0F, 0xCF, 0x11, 0x00, 0x00, 0x05,
                               0x82, 0x0F, 0xCF, 0x80, 0xF8, 0xFB, 0x82, 0x0F, 0xCF};
/// Read frame: one byte on chip select 3, mode word 2.
inline const Bytes kRead1 = {0x80, 0xF0, 0xFB, 0x82, 0x0F, 0xCF, 0x21, 0x00,
                             0x00, 0x80, 0xF8, 0xFB, 0x82, 0x0F, 0xCF};

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

/// Chip select 3 asserted around @p core, idle afterwards, as the program's frames do.
inline Bytes cs3(const Bytes& core) {
    return cat({{0x80, 0xF0, 0xFB, 0x82, 0x0F, 0xCF}, core, {0x80, 0xF8, 0xFB, 0x82, 0x0F, 0xCF}});
}

/// A write frame of one byte @p v on chip select 3.
inline Bytes write_frame(std::uint8_t v) {
    return cs3({0x11, 0x00, 0x00, v});
}

class SimTest : public ::testing::Test {
  protected:
    void SetUp() override {
        install_clock(&clock_);
        bench().reset();
    }
    void TearDown() override {
        bench().reset();
        install_clock(nullptr);
    }

    /// Answers reach the driver's queue the moment the chip sends them: for tests of the
    /// chip's own timing, without the USB transfers' delay.
    static void without_transfer_delay() {
        BenchOptions o = bench().options();
        o.usb_delay = TransferDelayRule{.fixed = {}, .random = {}};
        bench().set_options(o);
    }

    /// Lists the bridges and opens node @p index. Fails the test on an error.
    FT_HANDLE open(int index = 0) {
        std::uint32_t n = 0;
        EXPECT_EQ(FT_CreateDeviceInfoList(&n), FT_OK);
        FT_HANDLE h = FT_NOT_OPEN;
        EXPECT_EQ(FT_Open(index, &h), FT_OK);
        return h;
    }
    /// Opens node 0 and puts it in MPSSE mode, as the program's set-up does, without the block.
    FT_HANDLE open_mpsse(int index = 0) {
        const FT_HANDLE h = open(index);
        EXPECT_EQ(FT_SetBitMode(h, 0, FT_BITMODE_RESET), FT_OK);
        EXPECT_EQ(FT_SetBitMode(h, 0, FT_BITMODE_MPSSE), FT_OK);
        return h;
    }
    /// ... and sends the set-up block.
    FT_HANDLE open_setup(int index = 0) {
        const FT_HANDLE h = open_mpsse(index);
        write(h, kSetup);
        return h;
    }
    void write(FT_HANDLE h, const Bytes& bytes) {
        std::uint32_t done = 0;
        ASSERT_EQ(FT_Write(h, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &done),
                  FT_OK);
        ASSERT_EQ(done, bytes.size());
    }
    /// Reads whatever arrives within the read time-out, up to @p max bytes.
    Bytes read(FT_HANDLE h, std::uint32_t max) {
        Bytes buf(max);
        std::uint32_t got = 0;
        EXPECT_EQ(FT_Read(h, buf.data(), max, &got), FT_OK);
        buf.resize(got);
        return buf;
    }
    /// Lets answers of the commands already written arrive, as the program's waits do.
    /// Lets the answers sent so far reach the host: past their commands and past the chip's
    /// latency timer (16 ms until a handle sets it), which holds short answers back.
    void settle() { clock_.advance(std::chrono::milliseconds(17)); }
    std::uint32_t queued(FT_HANDLE h) {
        std::uint32_t n = 0;
        EXPECT_EQ(FT_GetQueueStatus(h, &n), FT_OK);
        return n;
    }
    /// The default bench's board bridge.
    BridgeId board() { return *bench().board_bridge(); }
    std::uint8_t switches() { return *bench().switch_state(board()); }

    VirtualClock clock_;
};

}  // namespace veld::sim::test
