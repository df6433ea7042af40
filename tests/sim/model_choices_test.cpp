// Every unconfirmed behaviour is switchable: each row runs the same bytes with the switch off
// (the adopted model) and on.

#include <functional>

#include "sim_test_support.h"

namespace veld::sim::test {
namespace {

// The fixture is plain SimTest; each test sets its BenchOptions itself after a reset.
class ModelChoicesTest : public SimTest {};

// Each row has one switch: turn_on flips it in a copy of the options, and the off and on columns
// give the expected reply and the byte the switch latches.
struct ChoiceCase {
    const char* name;
    std::function<void(BenchOptions&)> turn_on;
    Bytes bytes;  // sent after the set-up and a write of 0x35
    Bytes reply_off;
    std::uint8_t latched_off;
    Bytes reply_on;
    std::uint8_t latched_on;
};

TEST_F(ModelChoicesTest, EachSwitchChangesOnlyItsBehaviour) {
    const ChoiceCase cases[] = {
        {"0x21 rejected: FA 21, then the length bytes as opcodes, and a clockless latch",
         [](BenchOptions& o) { o.engine.reject_read_with_write_edge = true; },
         kRead1,
         {0x35},
         0x00,
         {0xFA, 0x21, 0xFA, 0x00, 0xFA, 0x00},
         0x35},
        {"DO back to its 0x80 level after a write",
         [](BenchOptions& o) { o.engine.do_returns_after_write = true; },
         {0x11, 0x00, 0x00, 0x01, 0x81},
         {0xFA},
         0x35,
         {0xF8},
         0x35},
        {"the slave sees DO change on its own edge",
         [](BenchOptions& o) { o.engine.receiver_sees_new_level = true; },
         cs3({0x10, 0x00, 0x00, 0xA5}),
         {},
         0x52,
         {},
         0xA5},
        {"the switch latches whole bytes only",
         [](BenchOptions& o) { o.switch_latch_needs_whole_bytes = true; },
         cs3({0x13, 0x02, 0xE0}),
         {},
         0xAF,
         {},
         0x35},
    };
    for (const ChoiceCase& c : cases) {
        for (bool on : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (on ? " (on)" : " (off)"));
            // The reset comes before taking the options, so each pass starts from the defaults and
            // the previous row's switch doesn't carry over.
            bench().reset();
            BenchOptions o = bench().options();
            if (on)
                c.turn_on(o);
            bench().set_options(o);
            const FT_HANDLE h = open_setup();
            write(h, write_frame(0x35));
            write(h, c.bytes);
            const Bytes& reply = on ? c.reply_on : c.reply_off;
            // One byte more than the expected reply is requested, so any extra answer would show.
            // An empty reply asks for one byte and must get none.
            EXPECT_EQ(read(h, static_cast<std::uint32_t>(reply.size()) + 1), reply);
            EXPECT_EQ(switches(), on ? c.latched_on : c.latched_off);
        }
    }
}

TEST_F(ModelChoicesTest, BitModeResetCanReleaseThePins) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        bench().reset();
        BenchOptions o = bench().options();
        // KeepPins is this choice's off side and ReleasePins its on side.
        o.bitmode_reset = on ? BitModeReset::ReleasePins : BitModeReset::KeepPins;
        bench().set_options(o);
        const FT_HANDLE h = open_setup();
        // The reset runs after the set-up, so the pins read back show what the reset did to the
        // levels the set-up left.
        ASSERT_EQ(FT_SetBitMode(h, 0, FT_BITMODE_RESET), FT_OK);
        std::uint8_t pins = 0;
        ASSERT_EQ(FT_GetBitMode(h, &pins), FT_OK);
        // Released lines float high; SDI stays driven low by the switch.
        EXPECT_EQ(pins, on ? 0xFB : 0xF8);
    }
}

}  // namespace
}  // namespace veld::sim::test
