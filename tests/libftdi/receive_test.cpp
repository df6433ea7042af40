// The receive queue and the two ways into it: the read that waits for its count or its
// time-out on virtual time, and the poll behind the queue status.

#include <gtest/gtest.h>

#include <libusb.h>
#include <memory>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/d2xx/libftdi/data.h"
#include "tests/libftdi/fake_ftdi.h"

namespace veld::ftdi {
namespace {

using namespace std::chrono_literals;
using testing::FakePort;
using testing::PortScript;
using testing::ReadStep;

// Returns n bytes counting up from first, e.g. (3, 1) gives {1, 2, 3}. Values wrap modulo 256
// because the elements are uint8_t.
std::vector<std::uint8_t> iota_bytes(std::size_t n, std::uint8_t first) {
    std::vector<std::uint8_t> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

// Filling to kCapacity - 3 and then taking all but 2 bytes leaves those 2 bytes at the end of
// storage. The next 10 bytes must therefore wrap to the start, and one take of 12 must still
// return them in arrival order. After that, a flood of kCapacity + 100 is cut at kCapacity, and a
// further append accepts 0 bytes. So append reports how much it stored and never overwrites queued
// bytes.
TEST(RxBuffer, KeepsOrderAcrossTheWrapAndNeverGrowsPastItsCapacity) {
    auto rx = std::make_unique<RxBuffer>();
    std::vector<std::uint8_t> big(RxBuffer::kCapacity - 3, 0xEE);
    ASSERT_EQ(rx->append(big.data(), big.size()), big.size());
    std::vector<std::uint8_t> sink(big.size());
    ASSERT_EQ(rx->take(sink.data(), sink.size() - 2), sink.size() - 2);  // head near the end

    const auto seq = iota_bytes(10, 1);
    EXPECT_EQ(rx->append(seq.data(), seq.size()), 10u);  // wraps
    std::uint8_t out[12] = {};
    EXPECT_EQ(rx->take(out, sizeof out), 12u);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(out[1], 0xEE);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(out[2 + i], i + 1);
    EXPECT_EQ(rx->size(), 0u);

    std::vector<std::uint8_t> flood(RxBuffer::kCapacity + 100, 0x11);
    EXPECT_EQ(rx->append(flood.data(), flood.size()), RxBuffer::kCapacity);
    EXPECT_EQ(rx->size(), RxBuffer::kCapacity);
    EXPECT_EQ(rx->append(flood.data(), 1), 0u);
    rx->clear();
    EXPECT_EQ(rx->size(), 0u);
}

// The fixture installs clock_ before each test and removes it afterwards, so read_with_timeout
// measures and spends virtual time. The scripted reads in script_ supply what the fake port
// returns.
class ReadLoop : public ::testing::Test {
  protected:
    void SetUp() override { install_clock(&clock_); }
    void TearDown() override { install_clock(nullptr); }
    VirtualClock clock_;
    PortScript script_;
    // This member is declared after script_, so the language constructs script_ before port_ is
    // built from it.
    FakePort port_{script_};
    std::unique_ptr<RxBuffer> rx_ = std::make_unique<RxBuffer>();
};

// One read scenario: the scripted USB reads in order, the count asked for, and the status and
// bytes expected back.
struct LoopCase {
    const char* name;
    std::vector<ReadStep> steps;
    std::uint32_t count;
    FT_STATUS status;
    std::vector<std::uint8_t> expected;
};

void PrintTo(const LoopCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadLoopCases : public ReadLoop, public ::testing::WithParamInterface<LoopCase> {};

// dest is cut to the count actually returned before comparing, so the zeros left past r.count play
// no part.
TEST_P(ReadLoopCases, DeliversInOrderAndStopsRight) {
    const LoopCase& c = GetParam();
    script_.reads.assign(c.steps.begin(), c.steps.end());
    std::vector<std::uint8_t> dest(c.count, 0);
    const ReadResult r = read_with_timeout(port_, *rx_, dest.data(), c.count, 300ms);
    EXPECT_EQ(r.status, c.status);
    ASSERT_EQ(r.count, c.expected.size());
    dest.resize(r.count);
    EXPECT_EQ(dest, c.expected);
}

// A ReadStep is read here as {bytes, libusb result, time cost}. EarlyEmptyReturns shows empty
// reads in between do not end the read before its 5 bytes arrive. TransferTimeOutIsNoData shows
// time-out and interrupted transfers count as empty. ShortCountAtTheTimeOut returns 2 of 4 with
// FT_OK. UnplugMidRead keeps the 2 bytes already read but reports FT_IO_ERROR. In the last row, 4
// bytes arrive for a request of 2, and only 2 are delivered.
INSTANTIATE_TEST_SUITE_P(
    Steps, ReadLoopCases,
    ::testing::Values(
        LoopCase{"EarlyEmptyReturns",
                 {{{}, 0, 2ms}, {{1, 2}, 0, 2ms}, {{}, 0, 2ms}, {{}, 0, 2ms}, {{3, 4, 5}}},
                 5,
                 FT_OK,
                 {1, 2, 3, 4, 5}},
        LoopCase{"TransferTimeOutIsNoData",
                 {{{}, LIBUSB_ERROR_TIMEOUT, 100ms}, {{7}}, {{}, LIBUSB_ERROR_INTERRUPTED}, {{8}}},
                 2,
                 FT_OK,
                 {7, 8}},
        LoopCase{"ShortCountAtTheTimeOut", {{{9, 9}}}, 4, FT_OK, {9, 9}},
        LoopCase{"UnplugMidRead", {{{1, 2}}, {{}, LIBUSB_ERROR_NO_DEVICE}}, 4, FT_IO_ERROR, {1, 2}},
        LoopCase{"ExtraBytesStayForTheNextRead", {{{1, 2, 3, 4}}}, 2, FT_OK, {1, 2}}),
    [](const ::testing::TestParamInfo<LoopCase>& i) { return std::string(i.param.name); });

// With every empty read costing 2 ms, the loop may stop only at or after 300 ms. It may overshoot
// by less than one empty read plus one kEmptyReadPause plus 1 ms.
TEST_F(ReadLoop, WaitsTheWholeTimeOutInVirtualTimeThenGivesTheShortCount) {
    script_.idle_cost = 2ms;  // each empty USB read waits one latency period
    std::uint8_t dest[4] = {};
    const Duration start = clock_.now();
    const ReadResult r = read_with_timeout(port_, *rx_, dest, sizeof dest, 300ms);
    EXPECT_EQ(r.status, FT_OK);
    EXPECT_EQ(r.count, 0u);
    const Duration waited = clock_.now() - start;
    EXPECT_GE(waited, 300ms);
    EXPECT_LT(waited, 300ms + script_.idle_cost + kEmptyReadPause + 1ms);
}

// Reads that cost no time would spin forever on virtual time. The loop still ends because
// kEmptyReadPause advances the clock after each empty read, which bounds the read count by 50 ms /
// kEmptyReadPause plus 2.
TEST_F(ReadLoop, ReadsThatReturnAtOnceStillTimeOut) {
    script_.idle_cost = Duration::zero();  // the pause alone must move time on
    std::uint8_t dest[1] = {};
    const ReadResult r = read_with_timeout(port_, *rx_, dest, 1, 50ms);
    EXPECT_EQ(r.status, FT_OK);
    EXPECT_EQ(r.count, 0u);
    EXPECT_GE(clock_.now(), 50ms);
    EXPECT_LE(script_.read_calls, 50ms / kEmptyReadPause + 2);
}

// With a zero time-out, the loop still makes exactly one USB read before giving up with count 0.
TEST_F(ReadLoop, ZeroTimeOutMakesOnePass) {
    std::uint8_t dest[3] = {};
    const ReadResult r = read_with_timeout(port_, *rx_, dest, 3, Duration::zero());
    EXPECT_EQ(r.status, FT_OK);
    EXPECT_EQ(r.count, 0u);
    EXPECT_EQ(script_.read_calls, 1);
}

// The first read is met from the 3 queued bytes with no USB read. The second read gets the
// leftover 0xA3 first, and only then the 2 bytes from USB.
TEST_F(ReadLoop, ServesTheQueueFirst) {
    const std::uint8_t queued[] = {0xA1, 0xA2, 0xA3};
    ASSERT_EQ(rx_->append(queued, 3), 3u);
    std::uint8_t two[2] = {};
    ReadResult r = read_with_timeout(port_, *rx_, two, 2, 300ms);
    EXPECT_EQ(r.count, 2u);
    EXPECT_EQ(script_.read_calls, 0);  // no USB read needed
    EXPECT_EQ(two[1], 0xA2);

    script_.reads.push_back({{0xB1, 0xB2}});
    std::uint8_t three[3] = {};
    r = read_with_timeout(port_, *rx_, three, 3, 300ms);
    EXPECT_EQ(r.status, FT_OK);
    ASSERT_EQ(r.count, 3u);
    EXPECT_EQ(three[0], 0xA3);
    EXPECT_EQ(three[1], 0xB1);
    EXPECT_EQ(three[2], 0xB2);
}

// A poll is one USB read: what the chip sent in it, taken at once, and no second read that
// would wait out a latency period for the status bytes alone.
TEST_F(ReadLoop, PollTakesOneUsbReadWithoutWaitingForAnEmptyOne) {
    // Two scripted USB reads. Each poll must consume exactly one of them, without spending virtual
    // time while data is there.
    script_.reads = {{{1, 2, 3}}, {{4}}};
    EXPECT_EQ(poll_into(port_, *rx_), FT_OK);
    EXPECT_EQ(rx_->size(), 3u);
    EXPECT_EQ(script_.reads.size(), 1u);  // the next USB read's byte waits for the next poll
    EXPECT_EQ(clock_.now(), Duration::zero()) << "no empty read was waited for";

    EXPECT_EQ(poll_into(port_, *rx_), FT_OK);
    EXPECT_EQ(rx_->size(), 4u);
    EXPECT_TRUE(script_.reads.empty());

    // Nothing there: the one read waits for the chip's status-only packet, and no more.
    EXPECT_EQ(poll_into(port_, *rx_), FT_OK);
    EXPECT_EQ(rx_->size(), 4u);
    EXPECT_EQ(clock_.now(), script_.idle_cost);
}

// Only 5 bytes are free, so the poll takes 1..5 of the 20. The other 15 stay in the scripted read,
// starting at 6, so nothing is dropped.
TEST_F(ReadLoop, PollStopsAtAFullQueueWithoutLosingBytes) {
    std::vector<std::uint8_t> fill(RxBuffer::kCapacity - 5, 0);
    ASSERT_EQ(rx_->append(fill.data(), fill.size()), fill.size());
    script_.reads = {{iota_bytes(20, 1)}};
    EXPECT_EQ(poll_into(port_, *rx_), FT_OK);
    EXPECT_EQ(rx_->size(), RxBuffer::kCapacity);
    ASSERT_EQ(script_.reads.size(), 1u);
    EXPECT_EQ(script_.reads.front().bytes.size(), 15u);  // still in the bridge's buffer
    EXPECT_EQ(script_.reads.front().bytes.front(), 6);
}

// A scripted unplug must surface as FT_IO_ERROR rather than as an empty poll.
TEST_F(ReadLoop, PollReportsAnUnpluggedBridge) {
    script_.unplugged = true;
    EXPECT_EQ(poll_into(port_, *rx_), FT_IO_ERROR);
}

}  // namespace
}  // namespace veld::ftdi
