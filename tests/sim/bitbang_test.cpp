// The bit-bang modes through the bridge API: bytes go onto the output lines at the bit-bang
// clock (16 times the baud rate), synchronous mode sends back the lines as they stood before
// each byte, the mask sets the directions, and a byte stream can clock the switch on the
// board by hand, as real wiring would let it.

#include <algorithm>
#include <vector>

#include "platform/mpsse/mpsse_vocabulary.h"
#include "sim/bitbang.h"
#include "sim_test_support.h"
#include "tests/support/spi_by_hand.h"

namespace veld::sim::test {
namespace {

/// Every change of the low byte, with its time.
struct Changes : PinListener {
    void on_levels(std::uint16_t before, std::uint16_t after, PinTime t, bool) override {
        if ((before & 0xFF) != (after & 0xFF))
            seen.push_back({t, static_cast<std::uint8_t>(after & 0xFF)});
    }
    struct Change {
        PinTime t;
        std::uint8_t low;
    };
    std::vector<Change> seen;
};

class BitBangTest : public SimTest {
  protected:
    /// A bench of one bridge without the board: every input line floats high.
    void bare_bridge() {
        bench().clear();
        BridgeSpec spec;
        spec.board = false;
        bench().add_bridge(spec);
    }
    std::uint8_t pins(FT_HANDLE h) {
        std::uint8_t p = 0;
        EXPECT_EQ(FT_GetBitMode(h, &p), FT_OK);
        return p;
    }
    Channel& channel() { return bench().bridge(bench().bridge_ids().front())->channel(0); }
};

// Pins start from the reset mode's UART levels (0x15 on the latches: TXD, RTS#, DTR#).
TEST_F(BitBangTest, SynchronousModeSendsBackTheLinesAsTheyStoodBeforeEachByte) {
    struct Row {
        const char* name;
        std::uint8_t mask;
        Bytes written;
        Bytes read;          ///< one sample per byte, one byte behind
        std::uint8_t after;  ///< the lines once every byte is out
    };
    const Row rows[] = {
        {"every line an output", 0xFF, {0x55, 0xAA, 0xAA}, {0x15, 0x55, 0xAA}, 0xAA},
        {"the high nibble inputs on their pull-ups",
         0x0F,
         {0x00, 0x05, 0xFF},
         {0xF5, 0xF0, 0xF5},
         0xFF},
        {"every line an input: nothing is driven", 0x00, {0x00, 0x12}, {0xFF, 0xFF}, 0xFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bare_bridge();
        const FT_HANDLE h = open();
        ASSERT_EQ(FT_SetBitMode(h, row.mask, FT_BITMODE_SYNC_BITBANG), FT_OK);
        write(h, row.written);
        settle();
        EXPECT_EQ(read(h, 64), row.read);
        EXPECT_EQ(pins(h), row.after);
        EXPECT_EQ(FT_Close(h), FT_OK);
    }
}

TEST_F(BitBangTest, AsynchronousModePutsOneByteOutPerClockAndSendsNothingBack) {
    bare_bridge();
    const FT_HANDLE h = open();
    ASSERT_EQ(FT_SetBaudRate(h, 9600), FT_OK);
    ASSERT_EQ(FT_SetBitMode(h, 0x0F, FT_BITMODE_ASYNC_BITBANG), FT_OK);
    Changes changes;
    channel().bus.add_listener(&changes);
    const PinTime start = to_pin_time(clock_.now());
    write(h, {0x01, 0x02, 0x03});
    // 9600 baud: a byte every 1 / (16 * 9600) s, 6.51 us.
    const PinTime period = BitBang::period(9600);
    EXPECT_EQ(period, 6'510'416);
    EXPECT_EQ(pins(h), 0xF1) << "the first byte goes out at once";
    clock_.advance(std::chrono::microseconds(7));
    EXPECT_EQ(pins(h), 0xF2);
    clock_.advance(std::chrono::microseconds(7));
    EXPECT_EQ(pins(h), 0xF3);
    ASSERT_EQ(changes.seen.size(), 3u);
    for (std::size_t i = 0; i < changes.seen.size(); ++i) {
        EXPECT_EQ(changes.seen[i].t, start + static_cast<PinTime>(i) * period) << i;
        EXPECT_EQ(changes.seen[i].low, 0xF1 + i);
    }
    settle();
    EXPECT_EQ(queued(h), 0u);
    channel().bus.remove_listener(&changes);
}

// With the chip's own buffers (a host that reads only when it asks), bytes wait in its 1 KiB
// receive buffer until their tick, and a synchronous writer that does not read stops once its
// samples fill the 1 KiB for the host; the bytes behind them wait, and a write finding the
// buffer full is refused. Reading lets the output go on.
TEST_F(BitBangTest, SynchronousOutputWaitsForRoomForItsSamples) {
    BenchOptions o = bench().options();
    o.chip_buffers = true;
    bench().set_options(o);
    const FT_HANDLE h = open();
    ASSERT_EQ(FT_SetBaudRate(h, 3'000'000), FT_OK);
    ASSERT_EQ(FT_SetBitMode(h, 0x00, FT_BITMODE_SYNC_BITBANG), FT_OK);
    const Bytes bytes(3000, 0x00);
    const auto offer = [&] {
        std::uint32_t done = 0;
        EXPECT_EQ(FT_Write(h, bytes.data(), 3000, &done), FT_OK);
        return done;
    };
    EXPECT_EQ(offer(), 1024u) << "the receive buffer";
    settle();
    EXPECT_EQ(offer(), 1024u) << "the first 1024 went out, their samples fill the chip";
    settle();
    EXPECT_EQ(offer(), 0u) << "nothing went out since";
    EXPECT_EQ(read(h, 4096).size(), 1024u);
    settle();
    EXPECT_EQ(read(h, 4096).size(), 1024u) << "the bytes that waited went out after the read";
}

using veld::test::spi_by_hand;

TEST_F(BitBangTest, AByteStreamClocksTheSwitchAndReadsItsDoutBack) {
    const FT_HANDLE h = open();
    const std::uint8_t mask = veld::test::kSpiByHandMask;
    ASSERT_EQ(FT_SetBitMode(h, mask, FT_BITMODE_SYNC_BITBANG), FT_OK);
    write(h, spi_by_hand(0x35));
    settle();
    EXPECT_EQ(read(h, 64).size(), spi_by_hand(0x35).size());
    EXPECT_EQ(switches(), 0x35);
    // The second frame shifts 0x35 out on DOUT (SDI, ADBUS2): the sample taken before each
    // rising SCK shows the bit that edge moves on, MSB first.
    write(h, spi_by_hand(0xC0));
    settle();
    const Bytes samples = read(h, 64);
    EXPECT_EQ(switches(), 0xC0);
    ASSERT_EQ(samples.size(), 18u);
    std::uint8_t shifted = 0;
    for (std::size_t i = 2; i < 18; i += 2)
        shifted = static_cast<std::uint8_t>((shifted << 1) | ((samples[i] & pins::SDI) ? 1 : 0));
    EXPECT_EQ(shifted, 0x35);
}

TEST_F(BitBangTest, TheResetModeEndsBitBangAndMpsseWorksAsBefore) {
    const FT_HANDLE h = open();
    ASSERT_EQ(FT_SetBaudRate(h, 9600), FT_OK);
    ASSERT_EQ(FT_SetBitMode(h, 0xFF, FT_BITMODE_ASYNC_BITBANG), FT_OK);
    write(h, Bytes(100, 0x00));  // 650 us of output, most of it still waiting
    ASSERT_EQ(FT_SetBitMode(h, 0, FT_BITMODE_RESET), FT_OK);
    clock_.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(pins(h), 0xFF) << "the waiting bytes went with the mode; the UART has the lines";
    ASSERT_EQ(FT_SetBitMode(h, 0, FT_BITMODE_MPSSE), FT_OK);
    write(h, kSetup);
    write(h, write_frame(0x35));
    settle();
    EXPECT_EQ(pins(h) & 0x0B, 0x08) << "idle SPI lines";
    EXPECT_EQ(switches(), 0x35);
}

}  // namespace
}  // namespace veld::sim::test
