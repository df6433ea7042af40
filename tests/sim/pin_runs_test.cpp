// Clocked runs taken whole (the switch handed a byte's edges at once) and as pulses (a byte a
// shift of its register) against the same runs edge by edge, as they go whenever something
// watches every line (a trace): random MPSSE streams in every clocking mode must leave the
// switch, the lines and the answers the same, also fed a byte at a time (no command whole in
// one write), and a trace of the lines must be the same with or without the switch taking runs
// whole.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/mpsse/mpsse_vocabulary.h"
#include "sim/max14662.h"
#include "sim/mpsse_engine.h"
#include "sim/spi_pins.h"

namespace veld::sim {
namespace {

/// Watches every line, so that runs go edge by edge; keeps what it heard.
struct Trace final : PinListener {
    void on_levels(std::uint16_t before, std::uint16_t after, PinTime t, bool after_edge) override {
        heard.push_back(std::to_string(before) + ">" + std::to_string(after) + "@" +
                        std::to_string(t) + (after_edge ? "+" : ""));
    }
    std::vector<std::string> heard;
};

/// Takes runs and watches no line: beside the switch, it keeps runs from going as pulses (they
/// go to one listener only), so that they go whole.
struct SecondTaker final : PinListener {
    void on_levels(std::uint16_t, std::uint16_t, PinTime, bool) override {}
    [[nodiscard]] std::uint16_t watched_lines() const override { return 0; }
    [[nodiscard]] bool takes_runs() const override { return true; }
};

/// How the rig's runs reach the switch.
enum class Path { EdgeByEdge, Whole, Pulses };

/// An engine, its lines and the switch, as a board channel wires them.
struct Rig final : ReplySink {
    explicit Rig(Path path) {
        sw.on_latch = [this](std::uint8_t s) { latched.push_back(s); };
        if (path == Path::EdgeByEdge)
            bus.add_listener(&trace);
        if (path == Path::Whole)
            bus.add_listener(&second);
        engine.power_up(0);
    }
    void reply(std::uint8_t byte, PinTime ready) override {
        answers.push_back(std::to_string(byte) + "@" + std::to_string(ready));
    }
    void send_immediate(PinTime t) override { answers.push_back("flush@" + std::to_string(t)); }

    Trace trace;  ///< outlives the bus, which tells it of the switch letting go of DOUT
    SecondTaker second;
    PinBus bus;
    MpsseEngine engine{bus, *this};
    Max14662 sw{bus};
    std::vector<std::string> answers;
    std::vector<std::uint8_t> latched;
};

/// The shifting opcodes the chip accepts (every edge, bit order, TMS and read form).
std::vector<std::uint8_t> shifting_opcodes() {
    std::vector<std::uint8_t> ops;
    for (unsigned op = mpsse::DO_WRITE; op < 0x80; ++op) {
        if ((op & mpsse::WRITE_TMS) != 0) {
            const bool reads = (op & mpsse::DO_READ) != 0;
            const unsigned need = reads ? mpsse::BITMODE : (mpsse::BITMODE | mpsse::LSB);
            if ((op & need) != need)
                continue;
        }
        ops.push_back(static_cast<std::uint8_t>(op));
    }
    return ops;
}

/// One random command, whole.
std::vector<std::uint8_t> random_command(std::mt19937& rng) {
    static const std::vector<std::uint8_t> shifting = shifting_opcodes();
    auto byte = [&] { return static_cast<std::uint8_t>(rng() & 0xFF); };
    auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
    switch (pick(12)) {
        case 0:
        case 1: {
            // The switch's select and the SPI lines as outputs, mostly; now and then any
            // direction (SCK an input, SDI driven by the chip against the switch).
            std::uint8_t value = byte();
            const std::uint8_t dir = pick(5) == 0 ? byte() : pins::LOW_DIRECTION;
            if (pick(2) == 0)
                value = static_cast<std::uint8_t>(value & ~(1u << pins::CS_SWITCH));
            return {mpsse::SET_BITS_LOW, value, dir};
        }
        case 2:
            return {mpsse::SET_BITS_HIGH, byte(), byte()};
        case 3:
            return {pick(2) == 0 ? mpsse::LOOPBACK_START : mpsse::LOOPBACK_END};
        case 4:
            return {pick(2) == 0 ? mpsse::ENABLE_3_PHASE : mpsse::DISABLE_3_PHASE};
        case 5:
            return {mpsse::CLOCK_BITS_NO_DATA, static_cast<std::uint8_t>(pick(8))};
        case 6:
            return {mpsse::CLOCK_BYTES_NO_DATA, static_cast<std::uint8_t>(pick(3)), 0};
        case 7:
            return {pick(2) == 0 ? mpsse::GET_BITS_LOW : mpsse::SEND_IMMEDIATE};
        case 8:
            if (pick(3) == 0)
                return {mpsse::DRIVE_ZERO_ONLY, byte(), byte()};
            return {mpsse::TCK_DIVISOR, byte(), 0};
        default: {
            const std::uint8_t op = shifting[pick(static_cast<unsigned>(shifting.size()))];
            const bool writes = (op & (mpsse::DO_WRITE | mpsse::WRITE_TMS)) != 0;
            const bool bits = (op & (mpsse::BITMODE | mpsse::WRITE_TMS)) != 0;
            std::vector<std::uint8_t> c{op};
            const unsigned count = bits ? 1 : 1 + pick(3);
            if (bits) {
                c.push_back(static_cast<std::uint8_t>(pick(8)));
            } else {
                c.push_back(static_cast<std::uint8_t>(count - 1));
                c.push_back(0);
            }
            if (writes) {
                for (unsigned i = 0; i < count; ++i)
                    c.push_back(byte());
            }
            return c;
        }
    }
}

std::string state_of(const Rig& r) {
    return "levels " + std::to_string(r.bus.levels()) + " latches " +
           std::to_string(r.bus.latches()) + " sr " + std::to_string(r.sw.shift_register()) +
           " switches " + std::to_string(r.sw.switches()) + " dout " + std::to_string(r.sw.dout()) +
           " clocks " + std::to_string(r.sw.clocks_taken()) + " latches " +
           std::to_string(r.sw.latches()) + " frame " + std::to_string(r.sw.frame_clocks()) +
           " now " + std::to_string(r.engine.now()) + " commands " +
           std::to_string(r.engine.counters().commands);
}

TEST(PinRunsTest, WholeRunsAndPulsesLeaveWhatEdgeByEdgeLeaves) {
    for (unsigned seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        Rig whole(Path::Whole);
        Rig pulses(Path::Pulses);
        Rig edges(Path::EdgeByEdge);
        // Fed a byte at a time, so that no command reaches the engine whole in one write.
        Rig bytewise(Path::Pulses);
        // The model choices, the same on all.
        for (Rig* r : {&whole, &pulses, &edges, &bytewise}) {
            r->engine.model.receiver_sees_new_level = seed % 3 == 0;
            r->engine.model.do_returns_after_write = seed % 4 == 0;
            r->sw.latch_needs_whole_bytes = seed % 5 == 0;
            // Inputs nothing drives read low now and then (the pull-ups switched off).
            r->bus.set_undriven_level(seed % 7 != 0, 0);
        }
        PinTime host = 0;
        std::vector<std::uint8_t> last;
        for (int i = 0; i < 300; ++i) {
            // Now and then the last command again, as hosts repeat the select commands.
            const bool repeat = !last.empty() && rng() % 6 == 0;
            const std::vector<std::uint8_t> c = repeat ? last : random_command(rng);
            last = c;
            host += 1'000'000;
            // Split anywhere, as writes to the chip may be.
            const std::size_t cut = rng() % (c.size() + 1);
            for (Rig* r : {&whole, &pulses, &edges}) {
                ASSERT_EQ(r->engine.feed(c.data(), cut, host), cut);
                ASSERT_EQ(r->engine.feed(c.data() + cut, c.size() - cut, host), c.size() - cut);
            }
            for (const std::uint8_t b : c)
                ASSERT_EQ(bytewise.engine.feed(&b, 1, host), 1u);
            ASSERT_EQ(state_of(whole), state_of(edges)) << "after command " << i;
            ASSERT_EQ(state_of(pulses), state_of(edges)) << "after command " << i;
            ASSERT_EQ(state_of(bytewise), state_of(edges)) << "after command " << i;
        }
        for (const Rig* r : {&whole, &pulses, &bytewise}) {
            EXPECT_EQ(r->answers, edges.answers);
            EXPECT_EQ(r->latched, edges.latched);
            EXPECT_EQ(r->engine.counters().bits_clocked, edges.engine.counters().bits_clocked);
        }
        EXPECT_GT(whole.bus.whole_runs(), 0u);
        EXPECT_EQ(whole.bus.pulse_runs(), 0u) << "pulses go to one listener only";
        EXPECT_GT(pulses.bus.pulse_runs(), 0u);
        EXPECT_EQ(edges.bus.whole_runs() + edges.bus.pulse_runs(), 0u)
            << "a trace hears every edge";
    }
}

TEST(PinRunsTest, TraceIsTheSameWhereTheSwitchTakesRuns) {
    // The same stream on two rigs, one traced from the start; the other, whose switch takes
    // the runs whole, gets its trace midway: from then on both traces must be the same.
    std::mt19937 rng(7);
    Trace late;
    Rig traced(Path::EdgeByEdge);
    Rig untraced(Path::Pulses);
    PinTime host = 0;
    for (int i = 0; i < 400; ++i) {
        const std::vector<std::uint8_t> c = random_command(rng);
        host += 1'000'000;
        ASSERT_EQ(traced.engine.feed(c.data(), c.size(), host), c.size());
        ASSERT_EQ(untraced.engine.feed(c.data(), c.size(), host), c.size());
        if (i == 200) {
            EXPECT_GT(untraced.bus.pulse_runs(), 0u);
            untraced.bus.add_listener(&late);
            late.heard.clear();
            traced.trace.heard.clear();
        }
    }
    EXPECT_EQ(late.heard, traced.trace.heard);
    EXPECT_FALSE(late.heard.empty());
    EXPECT_EQ(state_of(traced), state_of(untraced));
}

}  // namespace
}  // namespace veld::sim
