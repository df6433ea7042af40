// The MPSSE engine, byte for byte through the bridge API and pin for pin on the switch.

#include <string>

#include "sim/mpsse_engine.h"
#include "sim_test_support.h"

namespace veld::sim::test {
namespace {

// The fixture is plain SimTest; the helpers open_setup, write, read and switches come from it, and
// each row resets the bench itself.
class MpsseEngineTest : public SimTest {};

// --- Clock -------------------------------------------------------------------------------------

struct ClockCase {
    const char* name;
    Bytes commands;
    // hz is the expected SCK and div5 the expected divide-by-5 flag once the commands have run.
    double hz;
    bool div5;
};

// The rows follow SCK = base / ((divisor + 1) * 2), with a base of 60 MHz, or 12 MHz under
// divide-by-5. Divisor 0x1D = 29 gives 60 MHz / 60 = 1 MHz or 12 MHz / 60 = 200 kHz, and divisor 5
// under divide-by-5 gives 12 MHz / 12 = 1 MHz.
TEST_F(MpsseEngineTest, DivisorAndDivideBy5GiveTheSckFrequency) {
    const ClockCase cases[] = {
        {"set-up block", kSetup, 1e6, false},
        {"divisor alone: divide-by-5 on at power-up", {0x86, 0x1D, 0x00}, 200e3, true},
        {"0x8A before the divisor", {0x8A, 0x86, 0x1D, 0x00}, 1e6, false},
        {"divisor 5 with divide-by-5", {0x86, 0x05, 0x00}, 1e6, true},
        {"fastest", {0x8A, 0x86, 0x00, 0x00}, 30e6, false},
        {"slowest", {0x8A, 0x86, 0xFF, 0xFF}, 60e6 / (65536.0 * 2), false},
        {"0x8B turns divide-by-5 back on", {0x8A, 0x86, 0x1D, 0x00, 0x8B}, 200e3, true},
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.name);
        bench().reset();
        // open_mpsse rather than open_setup, so divide-by-5 keeps its power-up state for the rows
        // that rely on it.
        const FT_HANDLE h = open_mpsse();
        write(h, c.commands);
        const MpsseEngine& e = *bench().engine(board());
        EXPECT_DOUBLE_EQ(e.sck_hz(), c.hz);
        EXPECT_EQ(e.divide_by_5(), c.div5);
        // Each bit is one full period: a byte takes eight of them after the command's own gap.
        const PinTime before = e.now();
        write(h, {0x11, 0x00, 0x00, 0x00});
        // Periods are in picoseconds, so at 1 MHz one period is 1e6 ps and the byte should take
        // 8e6 ps past command_time, within 8 ps of rounding.
        const double period_ps = 1e12 / c.hz;
        EXPECT_NEAR(static_cast<double>(e.now() - before - e.model.command_time), 8 * period_ps,
                    8.0);
    }
}

TEST_F(MpsseEngineTest, SetUpBlockSetsFlagsAndIdleLevels) {
    const FT_HANDLE h = open_mpsse();
    // 0x8C and 0x96 turn on three-phase and adaptive clocking first, so the set-up block can be
    // seen to clear both.
    write(h, {0x8C, 0x96});
    EXPECT_TRUE(bench().engine(board())->three_phase());
    EXPECT_TRUE(bench().engine(board())->adaptive_clock());
    write(h, kSetup);
    const MpsseEngine& e = *bench().engine(board());
    // 0x001D is the divisor the set-up block loads, which gives 1 MHz without divide-by-5.
    EXPECT_EQ(e.divisor(), 0x001D);
    EXPECT_FALSE(e.three_phase());
    EXPECT_FALSE(e.adaptive_clock());
    // ADBUS: CS3-7 high, SCK and SDO low, SDI = the switch's DOUT (low after power-up).
    // ACBUS: CS8-11 high, ACBUS4-5 inputs held high by the pull-ups, ACBUS6-7 low.
    EXPECT_EQ(bench().pin_levels(board()), 0x3FF8);
    // 0x81 and 0x83 read ADBUS and ACBUS, answering the low and high bytes of 0x3FF8.
    write(h, {0x81, 0x83});
    EXPECT_EQ(read(h, 2), (Bytes{0xF8, 0x3F}));
    std::uint8_t pins = 0;
    // FT_GetBitMode returns the ADBUS levels only, the same byte that 0x81 answered.
    ASSERT_EQ(FT_GetBitMode(h, &pins), FT_OK);
    EXPECT_EQ(pins, 0xF8);
}

// --- Pin reads -----------------------------------------------------------------------------

TEST_F(MpsseEngineTest, PinReadsShowInputsAsTheOutsideDrivesThem) {
    const FT_HANDLE h = open_setup();
    // After 0x80 went through the switch, DOUT (its bit 7) is high on SDI.
    write(h, write_frame(0x80));
    write(h, {0x81});
    EXPECT_EQ(read(h, 1), Bytes{0xFC});
    // Every line an input: the pull-ups hold them high except SDI, which DOUT drives.
    write(h, {0x80, 0x00, 0x00, 0x82, 0x00, 0x00, 0x81, 0x83});
    EXPECT_EQ(read(h, 2), (Bytes{0xFF, 0xFF}));
    write(h, write_frame(0x00));  // all outputs again for the frame, then inputs
    write(h, {0x80, 0x00, 0x00, 0x81});
    // ADBUS is all inputs again: SCK and SDO are pulled high, and SDI follows DOUT, which is low
    // after 0x00 went through, so only bit 2 reads low.
    EXPECT_EQ(read(h, 1), Bytes{0xFB});
}

// With undriven_high off, the ACBUS4-5 inputs no longer read high, so ACBUS answers 0x0F instead
// of 0x3F. ADBUS is unchanged because SDI is driven by the switch.
TEST_F(MpsseEngineTest, UndrivenInputsReadLowWhenThePullUpsAreModelledOff) {
    BenchOptions o = bench().options();
    o.undriven_high = false;
    bench().set_options(o);
    const FT_HANDLE h = open_setup();
    write(h, {0x81, 0x83});
    EXPECT_EQ(read(h, 2), (Bytes{0xF8, 0x0F}));
}

// --- Clock edges ---------------------------------------------------------------------------

struct EdgeCase {
    const char* name;
    Bytes frame;
    Bytes reply;
    // latched is the byte the switch holds after the frame, and reply is what the read returns.
    std::uint8_t latched;
};

// Trace of the 0x10 rows: DO moves on the sampling edge, so 0xA5 lands one place late as 0x52, and
// a second byte 0x3C lands as 0x9E, which is 0x1E with 0xA5's last bit on top. For 0x13 with
// length 3, the nibble 1010 is shifted into 0x35 and gives 0x5A.
TEST_F(MpsseEngineTest, ClockEdgeCommandsAsTheSwitchSeesThem) {
    // Rows that read start with 0x35 in the switch's shift register.
    const EdgeCase cases[] = {
        {"0x11: mode 0, byte arrives whole", cs3({0x11, 0x00, 0x00, 0xA5}), {}, 0xA5},
        {"0x10: DO moves on the sampling edge, shifted right",
         cs3({0x10, 0x00, 0x00, 0xA5}),
         {},
         0x52},
        {"0x10 two bytes: 52 9E", cs3({0x10, 0x01, 0x00, 0xA5, 0x3C}), {}, 0x9E},
        {"0x11 two bytes", cs3({0x11, 0x01, 0x00, 0xA5, 0x3C}), {}, 0x3C},
        {"0x19: LSB first", cs3({0x19, 0x00, 0x00, 0x01}), {}, 0x80},
        {"0x13: four bits push four of the old ones on", cs3({0x13, 0x03, 0xA0}), {}, 0x5A},
        {"0x1B: four bits LSB first, the byte's low end", cs3({0x1B, 0x03, 0x05}), {}, 0x5A},
        {"0x20: read on rises", cs3({0x20, 0x00, 0x00}), {0x35}, 0x00},
        {"0x24: read on falls, same bits", cs3({0x24, 0x00, 0x00}), {0x35}, 0x00},
        {"0x21: runs as 0x20", cs3({0x21, 0x00, 0x00}), {0x35}, 0x00},
        {"0x28: LSB first read", cs3({0x28, 0x00, 0x00}), {0xAC}, 0x00},
        {"0x22: three bits land low", cs3({0x22, 0x02}), {0x01}, 0xA8},
        {"0x2A: three bits LSB first land high", cs3({0x2A, 0x02}), {0x80}, 0xA8},
        {"0x31: write and read at once", cs3({0x31, 0x00, 0x00, 0x5A}), {0x35}, 0x5A},
        {"read with DO left high latches FF",
         cat({{0x80, 0xF2, 0xFB, 0x20, 0x00, 0x00}, {0x80, 0xF8, 0xFB}}),
         {0x35},
         0xFF},
        {"two bytes read: SR, then what came in", cs3({0x20, 0x01, 0x00}), {0x35, 0x00}, 0x00},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        bench().reset();
        const FT_HANDLE h = open_setup();
        // Loading 0x35 first gives the read rows a known shift register. 0x28 reads it LSB first
        // as 0xAC, and 0x22 reads its top three bits 001 as 0x01 while 0x35 << 3 leaves 0xA8.
        write(h, write_frame(0x35));
        write(h, c.frame);
        // One byte more than the reply is requested, so an extra answer would show.
        EXPECT_EQ(read(h, static_cast<std::uint32_t>(c.reply.size()) + 1), c.reply);
        EXPECT_EQ(switches(), c.latched);
    }
}

// Two reads run, and the counter ends at 1. The plain 0x20 read after kRead1 does not add to it.
TEST_F(MpsseEngineTest, ReadWithBit0IsCountedAsUnconfirmed) {
    const FT_HANDLE h = open_setup();
    write(h, kRead1);
    write(h, cs3({0x20, 0x00, 0x00}));
    EXPECT_EQ(bench().engine(board())->counters().read_with_write_edge, 1u);
}

// An MSB-first 0x11 write leaves DO at the last bit sent, bit 0. So 0x01 leaves SDO high and 0xFE
// leaves it low.
TEST_F(MpsseEngineTest, DoKeepsTheLastBitAfterAWrite) {
    const FT_HANDLE h = open_setup();
    write(h, {0x11, 0x00, 0x00, 0x01, 0x81});
    EXPECT_EQ(read(h, 1), Bytes{0xFA});  // SDO high, SCK back at rest low
    write(h, {0x11, 0x00, 0x00, 0xFE, 0x81});
    EXPECT_EQ(read(h, 1), Bytes{0xF8});
}

TEST_F(MpsseEngineTest, TmsCommandClocksAdbus3AndHoldsDo) {
    const FT_HANDLE h = open_setup();
    // Three TMS bits 1, 0, 1 with DO held high: ADBUS3 ends at the last bit, SDO at bit 7.
    write(h, {0x4B, 0x02, 0x85, 0x81});
    EXPECT_EQ(read(h, 1), Bytes{0xFA});
    // The 0 bit took CS3 low for one period: the switch shifted in DO and latched it.
    EXPECT_EQ(switches(), 0x01);
    write(h, {0x4B, 0x01, 0x01, 0x81});  // bits 1, 0; DO low
    EXPECT_EQ(read(h, 1), Bytes{0xF0});
}

// 0x84 and 0x85 switch loopback on and off around a 0x31 write-and-read, so the byte read back is
// the 0xC6 that was sent.
TEST_F(MpsseEngineTest, LoopbackReadsDoInsteadOfTheSdiPin) {
    const FT_HANDLE h = open_setup();
    write(h, {0x84, 0x31, 0x00, 0x00, 0xC6, 0x85});
    EXPECT_EQ(read(h, 1), Bytes{0xC6});
}

// --- Chip selects ----------------------------------------------------------------------------

TEST_F(MpsseEngineTest, ChipSelectsThreeToElevenAssertOneLineEach) {
    // cs runs from 0 to 12, so lines outside 3..11 are covered too, and those must select nothing.
    for (unsigned cs = 0; cs <= 12; ++cs) {
        SCOPED_TRACE("chip select " + std::to_string(cs));
        bench().reset();
        const FT_HANDLE h = open_setup();
        // The ADBUS byte clears bit cs only within 3..7. For cs = 3, (0x08 & 0xF8) ^ 0xF8 = 0xF0;
        // for cs = 9, 0x00 ^ 0xF8 = 0xF8.
        const auto low = static_cast<std::uint8_t>(((1u << cs) & 0xF8u) ^ 0xF8u);
        // The ACBUS byte clears bit cs - 8 for cs 8..11, so cs = 9 gives 0x0F & ~0x02 = 0x0D;
        // every other cs keeps 0x0F.
        const auto high =
            static_cast<std::uint8_t>(cs >= 8 && cs <= 11 ? 0x0Fu & ~(1u << (cs - 8)) : 0x0Fu);
        write(h, {0x80, low, 0xFB, 0x82, high, 0xCF, 0x81, 0x83});
        // The expected levels are 0x3FF8 with the selected line low. cs = 3 gives 0x3FF0, read as
        // F0 3F; cs = 9 gives 0x3DF8, read as F8 3D; cs 0..2 and 12 leave 0x3FF8.
        const std::uint16_t selected =
            static_cast<std::uint16_t>((cs >= 3 && cs <= 11) ? 1u << cs : 0u);
        const std::uint16_t levels = static_cast<std::uint16_t>(0x3FF8 & ~selected);
        EXPECT_EQ(read(h, 2), (Bytes{static_cast<std::uint8_t>(levels),
                                     static_cast<std::uint8_t>(levels >> 8)}));
        // 0x5A is clocked while the selection holds, then every select is raised again with the
        // set-up levels.
        write(h, {0x11, 0x00, 0x00, 0x5A, 0x80, 0xF8, 0xFB, 0x82, 0x0F, 0xCF});
        EXPECT_EQ(switches(), cs == 3 ? 0x5A : 0x00) << "only chip select 3 reaches the switch";
    }
}

// --- Bad commands ----------------------------------------------------------------------------

struct BadCase {
    const char* name;
    Bytes bytes;
    Bytes reply;
};

// After a rejected opcode is answered with FA and the opcode, parsing resumes at the very next
// byte, so the commands after it still run.
TEST_F(MpsseEngineTest, RejectedOpcodesAnswerFaAndConsumeOnlyTheOpcode) {
    const BadCase cases[] = {
        {"sync byte 0xAA", {0xAA}, {0xFA, 0xAA}},
        {"sync byte 0xAB", {0xAB}, {0xFA, 0xAB}},
        {"0xFF", {0xFF}, {0xFA, 0xFF}},
        {"0x00: no write, no read", {0x00}, {0xFA, 0x00}},
        {"0x0F", {0x0F}, {0xFA, 0x0F}},
        {"0x40: TMS without bit mode and LSB", {0x40}, {0xFA, 0x40}},
        {"0x60: TMS read without bit mode", {0x60}, {0xFA, 0x60}},
        {"0x90: CPU-mode read", {0x90}, {0xFA, 0x90}},
        {"bad opcode then a pin read runs the read", {0xAA, 0x81}, {0xFA, 0xAA, 0xF8}},
        {"a data byte past the length is parsed as an opcode",
         {0x11, 0x00, 0x00, 0x05, 0xAA},
         {0xFA, 0xAA}},
        // Direction 0xAA: SCK, SDI, ADBUS4 and ADBUS6 become inputs and read as pulled up,
        // except SDI, which the switch drives low.
        {"a byte with bit 7 set as an argument is no opcode", {0x80, 0xF8, 0xAA, 0x81}, {0xF9}},
        {"valid TMS write answers nothing", {0x4B, 0x00, 0x01}, {}},
        {"valid TMS read answers one byte", {0x6B, 0x00, 0x01}, {0x00}},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        bench().reset();
        const FT_HANDLE h = open_setup();
        write(h, c.bytes);
        // Eight bytes is more than any reply, so an extra answer would show.
        EXPECT_EQ(read(h, 8), c.reply);
    }
}

// Both sync bytes are counted as bad commands, and last_bad_opcode keeps only the latest.
TEST_F(MpsseEngineTest, BadCommandCountersRecordTheOpcode) {
    const FT_HANDLE h = open_setup();
    write(h, {0xAA, 0xAB});
    const EngineCounters& k = bench().engine(board())->counters();
    EXPECT_EQ(k.bad_commands, 2u);
    EXPECT_EQ(k.last_bad_opcode, 0xAB);
}

// --- Split writes ----------------------------------------------------------------------------

TEST_F(MpsseEngineTest, EveryFrameSplitAtEveryOffsetActsAsWhole) {
    struct Frame {
        const char* name;
        Bytes bytes;
        Bytes reply;
        std::uint8_t latched;
    };
    // Each frame runs after the set-up and a write of 0x35.
    const Frame frames[] = {
        {"set-up block", kSetup, {}, 0x35},
        {"write frame 0x05", kWrite05, {}, 0x05},
        {"read frame", kRead1, {0x35}, 0x00},
        {"two-byte 0x10 write", cs3({0x10, 0x01, 0x00, 0xA5, 0x3C}), {}, 0x9E},
        {"pin reads", {0x81, 0x83}, {0xF8, 0x3F}, 0x35},
    };
    for (const Frame& f : frames) {
        // Cuts at 0 and at the frame's size put the whole frame in one write, since the empty part
        // is skipped.
        for (std::size_t cut = 0; cut <= f.bytes.size(); ++cut) {
            SCOPED_TRACE(std::string(f.name) + " cut at " + std::to_string(cut));
            bench().reset();
            const FT_HANDLE h = open_setup();
            write(h, write_frame(0x35));
            // The offset is cast to a signed type for the iterator arithmetic.
            const Bytes head(f.bytes.begin(), f.bytes.begin() + static_cast<long>(cut));
            const Bytes tail(f.bytes.begin() + static_cast<long>(cut), f.bytes.end());
            if (!head.empty())
                write(h, head);
            if (!tail.empty())
                write(h, tail);
            // Every frame is complete after both writes, so the engine must not still be waiting
            // for arguments.
            EXPECT_FALSE(bench().engine(board())->mid_command());
            EXPECT_EQ(read(h, static_cast<std::uint32_t>(f.reply.size()) + 1), f.reply);
            EXPECT_EQ(switches(), f.latched);
        }
        // And one byte per write.
        SCOPED_TRACE(std::string(f.name) + " byte by byte");
        bench().reset();
        const FT_HANDLE h = open_setup();
        write(h, write_frame(0x35));
        for (std::uint8_t b : f.bytes)
            write(h, {b});
        EXPECT_EQ(read(h, static_cast<std::uint32_t>(f.reply.size()) + 1), f.reply);
        EXPECT_EQ(switches(), f.latched);
    }
}

// 0x80 takes a value byte and a direction byte. With only the value sent, the engine holds the
// command and the pins stay put until the direction arrives.
TEST_F(MpsseEngineTest, ASplitCommandWaitsForItsArguments) {
    const FT_HANDLE h = open_setup();
    write(h, {0x80, 0xF0});
    EXPECT_TRUE(bench().engine(board())->mid_command());
    EXPECT_EQ(bench().pin_levels(board()) & 0x08, 0x08) << "CS3 moves only with the last byte";
    write(h, {0xFB});
    EXPECT_EQ(bench().pin_levels(board()) & 0x08, 0x00);
}

// Way 0 resets the bit mode and re-enters MPSSE, and way 1 resets the device. Both must drop the
// half-received 0x80.
TEST_F(MpsseEngineTest, BitModeResetAndDeviceResetDropAPartialCommand) {
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way == 0 ? "FT_SetBitMode" : "FT_ResetDevice");
        bench().reset();
        const FT_HANDLE h = open_setup();
        write(h, {0x80, 0xF0});
        if (way == 0) {
            ASSERT_EQ(FT_SetBitMode(h, 0, FT_BITMODE_RESET), FT_OK);
            ASSERT_EQ(FT_SetBitMode(h, 0, FT_BITMODE_MPSSE), FT_OK);
        } else {
            ASSERT_EQ(FT_ResetDevice(h), FT_OK);
        }
        EXPECT_FALSE(bench().engine(board())->mid_command());
        write(h, {0x81});  // taken as a new command, not as the direction byte
        // After a bit-mode reset the lines stay on the UART until a 0x80 sets them.
        EXPECT_EQ(read(h, 1), Bytes{static_cast<std::uint8_t>(way == 0 ? 0xFF : 0xF8)});
    }
}

// open() without the set-up leaves the bridge outside MPSSE mode, so neither the frame nor the pin
// read answers or moves the switch.
TEST_F(MpsseEngineTest, BytesOutsideMpsseModeReachNoEngine) {
    const FT_HANDLE h = open();
    write(h, kWrite05);
    write(h, {0x81});
    EXPECT_EQ(queued(h), 0u);
    EXPECT_EQ(switches(), 0x00);
}

// --- When answers arrive ---------------------------------------------------------------------

TEST_F(MpsseEngineTest, AnswersArriveWhenTheirCommandCompletes) {
    // With latency_hold off and no transfer delay, the only wait left is the engine's own command
    // time.
    BenchOptions o = bench().options();
    o.latency_hold = false;  // the engine's own timing, without the USB side's hold
    bench().set_options(o);
    without_transfer_delay();
    const FT_HANDLE h = open_setup();
    write(h, {0x20, 0x00, 0x00});  // 8 us at 1 MHz
    EXPECT_EQ(queued(h), 0u);
    // 9 us is one microsecond past the read's 8 us, so by then the answer is due.
    clock_.advance(std::chrono::microseconds(9));
    EXPECT_EQ(queued(h), 1u);
}

TEST_F(MpsseEngineTest, LatencyHoldKeepsAnswersUntilTheTimerOrSendImmediate) {
    EXPECT_TRUE(bench().options().latency_hold) << "on by default, as on the chip";
    without_transfer_delay();
    const FT_HANDLE h = open_setup();
    // With a 2 ms latency timer the answer is held until 2 ms have passed, so nothing is queued at
    // 1.9 ms and one byte is queued at 2.1 ms.
    ASSERT_EQ(FT_SetLatencyTimer(h, 2), FT_OK);
    write(h, {0x81});
    clock_.advance(std::chrono::microseconds(1900));
    EXPECT_EQ(queued(h), 0u);
    clock_.advance(std::chrono::microseconds(200));
    EXPECT_EQ(queued(h), 1u);

    write(h, {0x81, 0x87});
    clock_.advance(std::chrono::microseconds(1));
    EXPECT_EQ(queued(h), 2u) << "Send Immediate flushes at once";

    // A read waits (in virtual time) for the latency timer.
    write(h, {0x83});
    // Together with the two queued bytes, the 0x83 answer makes three. The read waits on the
    // virtual clock until the timer releases that answer, so the elapsed time lands between 2 and
    // 3 ms.
    const Duration before = clock_.now();
    EXPECT_EQ(read(h, 3).size(), 3u);
    EXPECT_GE(clock_.now() - before, std::chrono::milliseconds(2));
    EXPECT_LT(clock_.now() - before, std::chrono::milliseconds(3));
}

}  // namespace
}  // namespace veld::sim::test
