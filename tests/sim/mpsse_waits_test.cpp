// The engine's waits on GPIOL1, its clock-until commands, adaptive clocking and 0x9E, on one
// channel with a small target wired to SCK, GPIOL1 (ADBUS5) and the return clock (ADBUS7).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/d2xx/d2xx.h"
#include "sim/channel.h"

namespace veld::sim::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

constexpr int kSck = 0;
constexpr int kGpiol1 = 5;
constexpr int kRtck = 7;

/// 1 MHz SCK resting low; GPIOL1 and GPIOL3 inputs, CS high.
const Bytes kSetUp = {0x8A, 0x86, 0x1D, 0x00, 0x80, 0x08, 0x5B};
/// 0x81 with CS high, DI and GPIOL3 on their pull-ups, GPIOL1 high or low.
constexpr std::uint8_t kLowGpiol1High = 0xAC;
constexpr std::uint8_t kLowGpiol1Low = 0x8C;

/// Counts SCK rises; drives GPIOL1 to a level after a number of rises; echoes SCK on RTCK.
class Target final : public PinListener {
  public:
    explicit Target(PinBus& bus) : bus_(bus) { bus_.add_listener(this); }
    ~Target() override { bus_.remove_listener(this); }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    void on_levels(std::uint16_t before, std::uint16_t after, PinTime t, bool) override {
        const std::uint16_t sck = 1u << kSck;
        if (((before ^ after) & sck) == 0)
            return;
        const bool high = (after & sck) != 0;
        if (high)
            ++rises;
        if (echo)
            bus_.drive(kRtck, high, t);
        if (high && set_after > 0 && rises == set_after)
            bus_.drive(kGpiol1, set_level, t);
    }

    unsigned rises = 0;
    unsigned set_after = 0;  ///< 0: leave GPIOL1 alone
    bool set_level = true;
    bool echo = false;

  private:
    PinBus& bus_;
};

class MpsseWaitsTest : public ::testing::Test {
  protected:
    MpsseWaitsTest() {
        ch_.latency_hold = false;
        ch_.power_up(now_);
        ch_.set_bit_mode(0, FT_BITMODE_MPSSE, now_);
        send(kSetUp);
    }

    void send(const Bytes& b) { ASSERT_EQ(ch_.write(b.data(), b.size(), now_), b.size()); }
    void gpiol1(bool high) { ch_.bus.drive(kGpiol1, high, to_pin_time(now_)); }
    /// Lets a millisecond pass and takes every answer.
    Bytes answers() {
        now_ += milliseconds(1);
        Bytes out(64);
        out.resize(ch_.take(out.data(), out.size(), now_));
        return out;
    }

    Channel ch_{false};
    Duration now_{};
    Target target_{ch_.bus};
};

// --- Every command keeps the stream in step ----------------------------------------------------

struct StepCase {
    const char* name;
    bool ft2232h;
    bool gpiol1_high;
    Bytes commands;  ///< a 0x81 follows
    Bytes answers;
    unsigned rises;
};

TEST_F(MpsseWaitsTest, EachCommandTakesItsLengthBytesAndTheNextCommandAnswers) {
    const StepCase cases[] = {
        {"0x88, GPIOL1 already high", false, true, {0x88}, {kLowGpiol1High}, 0},
        {"0x89, GPIOL1 already low", false, false, {0x89}, {kLowGpiol1Low}, 0},
        {"0x94, GPIOL1 already high", false, true, {0x94}, {kLowGpiol1High}, 0},
        {"0x95, GPIOL1 already low", false, false, {0x95}, {kLowGpiol1Low}, 0},
        {"0x9C 0001: 16 bits, GPIOL1 low", false, false, {0x9C, 0x01, 0x00}, {kLowGpiol1Low}, 16},
        {"0x9D 0000: 8 bits, GPIOL1 high", false, true, {0x9D, 0x00, 0x00}, {kLowGpiol1High}, 8},
        {"0x9C, GPIOL1 already high", false, true, {0x9C, 0xFF, 0xFF}, {kLowGpiol1High}, 0},
        {"0x96 then 0x97", false, true, {0x96, 0x97}, {kLowGpiol1High}, 0},
        {"0x97 then a clock", false, true, {0x97, 0x8E, 0x02}, {kLowGpiol1High}, 3},
        {"0x9E on an FT232H", false, true, {0x9E, 0x00, 0x00}, {kLowGpiol1High}, 0},
        {"0x9E on an FT2232H: bad, its bytes read as opcodes",
         true,
         true,
         {0x9E, 0x00, 0x00},
         {0xFA, 0x9E, 0xFA, 0x00, 0xFA, 0x00, kLowGpiol1High},
         0},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        ch_.power_up(now_);
        ch_.set_bit_mode(0, FT_BITMODE_MPSSE, now_);
        ch_.engine.has_drive_zero_only = !c.ft2232h;
        send(kSetUp);
        gpiol1(c.gpiol1_high);
        target_.rises = 0;
        Bytes stream = c.commands;
        stream.push_back(0x81);
        send(stream);
        EXPECT_EQ(answers(), c.answers);
        EXPECT_EQ(target_.rises, c.rises);
        EXPECT_FALSE(ch_.engine.waiting());
        EXPECT_FALSE(ch_.engine.mid_command());
    }
}

// --- Waits -------------------------------------------------------------------------------------

struct WaitCase {
    const char* name;
    std::uint8_t opcode;
    bool start_high;
    std::uint8_t answer_after;
};

TEST_F(MpsseWaitsTest, WaitHoldsLaterCommandsUntilGpiol1Changes) {
    const WaitCase cases[] = {
        {"0x88 waits for high", 0x88, false, kLowGpiol1High},
        {"0x89 waits for low", 0x89, true, kLowGpiol1Low},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        gpiol1(c.start_high);
        send({c.opcode, 0x81, 0x83});
        EXPECT_TRUE(answers().empty());
        EXPECT_TRUE(ch_.engine.waiting());
        EXPECT_EQ(ch_.waiting_commands(), 2u);
        // Driving the line to the level it already has changes nothing.
        gpiol1(c.start_high);
        EXPECT_TRUE(answers().empty());
        const PinTime change = to_pin_time(now_);
        gpiol1(!c.start_high);
        const Bytes got = answers();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0], c.answer_after);
        EXPECT_EQ(ch_.waiting_commands(), 0u);
        // The held commands ran after the change, not when they arrived.
        EXPECT_GE(ch_.engine.now(), change);
    }
}

TEST_F(MpsseWaitsTest, ClockUntilStopsAtTheEdgeThatChangesGpiol1) {
    struct Case {
        const char* name;
        Bytes commands;
        bool start_high;
        unsigned change_at;
        unsigned rises;
    };
    const Case cases[] = {
        {"0x94: until high", {0x94}, false, 5, 5},
        {"0x95: until low", {0x95}, true, 12, 12},
        {"0x9C: the line comes before the count", {0x9C, 0x03, 0x00}, false, 9, 9},
        {"0x9D: the count comes first", {0x9D, 0x00, 0x00}, true, 20, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gpiol1(c.start_high);
        target_.rises = 0;
        target_.set_after = c.change_at;
        target_.set_level = !c.start_high;
        Bytes stream = c.commands;
        stream.push_back(0x81);
        send(stream);
        ASSERT_EQ(answers().size(), 1u);
        EXPECT_EQ(target_.rises, c.rises);
        target_.set_after = 0;
    }
}

TEST_F(MpsseWaitsTest, ClockUntilWithoutTheLineClocksAsTimeGoesOn) {
    gpiol1(false);
    send({0x94, 0x81});
    EXPECT_TRUE(answers().empty());
    // A millisecond at 1 MHz is about a thousand periods.
    const unsigned first = target_.rises;
    EXPECT_GT(first, 900u);
    EXPECT_LE(first, 1000u);
    EXPECT_TRUE(answers().empty());
    EXPECT_GT(target_.rises, first + 900u);
    gpiol1(true);
    EXPECT_EQ(answers(), Bytes{kLowGpiol1High});
}

// --- Adaptive clocking -------------------------------------------------------------------------

TEST_F(MpsseWaitsTest, AdaptiveClockingWaitsForTheReturnClock) {
    struct Case {
        const char* name;
        Bytes clocking;
        unsigned rises;
        Bytes answers;  ///< of the clocking command, then 0x81
    };
    const Case cases[] = {
        {"no data, 8 bits", {0x8E, 0x07}, 8, {}},
        {"no data, 8 bytes", {0x8F, 0x07, 0x00}, 64, {}},
        {"write 1 byte", {0x11, 0x00, 0x00, 0xA4}, 8, {}},  // ends with DO low
        {"read 1 byte", {0x20, 0x00, 0x00}, 8, {0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gpiol1(true);
        target_.echo = false;
        ch_.bus.release(kRtck, to_pin_time(now_));  // the pull-up holds RTCK high, SCK is low
        target_.rises = 0;
        Bytes stream = {0x96};
        stream.insert(stream.end(), c.clocking.begin(), c.clocking.end());
        stream.push_back(0x81);
        send(stream);
        EXPECT_TRUE(answers().empty());
        EXPECT_EQ(target_.rises, 0u);
        EXPECT_TRUE(ch_.engine.waiting());
        // A target that returns the clock lets every step through.
        target_.echo = true;
        ch_.bus.drive(kRtck, false, to_pin_time(now_));
        Bytes expected = c.answers;
        expected.push_back(0x2C);  // 0x81: GPIOL3 now follows SCK, low
        EXPECT_EQ(answers(), expected);
        EXPECT_EQ(target_.rises, c.rises);
        send({0x97});
    }
}

}  // namespace
}  // namespace veld::sim::test
