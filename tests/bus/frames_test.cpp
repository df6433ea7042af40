// The bus engine's byte sequences, byte for byte.

#include "bus/frames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The direction bytes once set-up has run; they equal directions(1, 1).
constexpr frames::Directions kAfterSetup{0xFB, 0xCF};
// Before any set-up every line is an input, as with directions(0, 0).
constexpr frames::Directions kBeforeSetup{0x00, 0x00};

// The frame sits in a fixed array, so only its first length bytes are kept. A refused frame has
// length 0 and gives an empty vector.
Bytes write_frame(const Bytes& data, unsigned cs, std::uint32_t mode, frames::Directions dirs) {
    const frames::WriteFrame frame = frames::build_write_frame(data, cs, mode, dirs);
    return Bytes(frame.bytes.begin(), frame.bytes.begin() + static_cast<long>(frame.length));
}

// The read frame's array has no separate length, so it is copied whole.
Bytes read_frame(std::uint8_t count, unsigned cs, std::uint32_t mode, frames::Directions dirs) {
    const auto frame = frames::build_read_frame(count, cs, mode, dirs);
    return Bytes(frame.begin(), frame.end());
}

// Each byte follows its own flag alone: (1, 0) keeps the low byte but zeroes the high one, and (0,
// 1) the reverse.
TEST(Frames, DirectionsFollowTheDriveEnableFlags) {
    EXPECT_EQ(frames::directions(1, 1).low, 0xFB);
    EXPECT_EQ(frames::directions(1, 1).high, 0xCF);
    EXPECT_EQ(frames::directions(0, 0).low, 0x00);
    EXPECT_EQ(frames::directions(0, 0).high, 0x00);
    EXPECT_EQ(frames::directions(1, 0).high, 0x00);
    EXPECT_EQ(frames::directions(0, 1).low, 0x00);
}

struct ChipSelectRow {
    unsigned cs;
    std::uint8_t low;
    std::uint8_t high;
};

TEST(Frames, ChipSelectBytesAssertOnlyTheNamedLine) {
    // Chip selects 3 to 7 clear their bit of the low idle byte 0xF8 (3 gives 0xF0, 7 gives 0x78).
    // Chip selects 8 to 11 clear bits 0 to 3 of the high idle byte 0x0F (8 gives 0x0E, 11 gives
    // 0x07). Chip selects 0, 2, 12, 31 and 40 leave both idle bytes as they are.
    const ChipSelectRow rows[] = {
        {0, 0xF8, 0x0F}, {2, 0xF8, 0x0F},  {3, 0xF0, 0x0F},  {7, 0x78, 0x0F},  {8, 0xF8, 0x0E},
        {9, 0xF8, 0x0D}, {11, 0xF8, 0x07}, {12, 0xF8, 0x0F}, {31, 0xF8, 0x0F}, {40, 0xF8, 0x0F},
    };
    for (const ChipSelectRow& row : rows) {
        const frames::ChipSelectBytes bytes = frames::chip_select_bytes(row.cs);
        EXPECT_EQ(bytes.low, row.low) << "cs " << row.cs;
        EXPECT_EQ(bytes.high, row.high) << "cs " << row.cs;
        // SCK, SDO and SDI are never touched by a chip select.
        EXPECT_EQ(bytes.low & 0x07, 0) << "cs " << row.cs;
    }
}

// The last six bytes are a pin-set command in the same form as pin_set_command: 0x80, low 0xF8,
// 0xFB, then 0x82, high 0x0F, 0xCF.
TEST(Frames, SetupBlockGivesOneMegahertzAndTheIdleLines) {
    const auto block = frames::setup_block();
    EXPECT_EQ(Bytes(block.begin(), block.end()),
              (Bytes{0x86, 0x1D, 0x00, 0x8A, 0x8D, 0x97, 0x80, 0xF8, 0xFB, 0x82, 0x0F, 0xCF}));
}

struct WriteRow {
    const char* name;
    Bytes data;
    unsigned cs;
    std::uint32_t mode;
    frames::Directions dirs;
    Bytes expected;
};

// Worked example: a pin set with chip select 3 driven low (0xF0), the data command 0x11 with
// length 0x00 0x00 (count minus one, low byte first), the data, a repeated high-byte set, and a
// pin set releasing it (0xF8), 19 bytes. Chip select 9 instead changes the high byte (0x0D) in
// both high sets before the release.
TEST(Frames, WriteFrames) {
    const WriteRow rows[] = {
        {"worked example",
         {0x05},
         3,
         2,
         kAfterSetup,
         {0x80, 0xF0, 0xFB, 0x82, 0x0F, 0xCF, 0x11, 0x00, 0x00, 0x05, 0x82, 0x0F, 0xCF, 0x80, 0xF8,
          0xFB, 0x82, 0x0F, 0xCF}},
        {"mode 0",
         {0x05},
         3,
         0,
         kAfterSetup,
         {0x80, 0xF0, 0xFB, 0x82, 0x0F, 0xCF, 0x10, 0x00, 0x00, 0x05, 0x82, 0x0F, 0xCF, 0x80, 0xF8,
          0xFB, 0x82, 0x0F, 0xCF}},
        {"mode 3",
         {0xA5},
         3,
         3,
         kAfterSetup,
         {0x80, 0xF0, 0xFB, 0x82, 0x0F, 0xCF, 0x11, 0x00, 0x00, 0xA5, 0x82, 0x0F, 0xCF, 0x80, 0xF8,
          0xFB, 0x82, 0x0F, 0xCF}},
        {"high chip select 9",
         {0x3C},
         9,
         2,
         kAfterSetup,
         {0x80, 0xF8, 0xFB, 0x82, 0x0D, 0xCF, 0x11, 0x00, 0x00, 0x3C, 0x82, 0x0D, 0xCF, 0x80, 0xF8,
          0xFB, 0x82, 0x0F, 0xCF}},
        {"before the first set-up",
         {0x05},
         3,
         2,
         kBeforeSetup,
         {0x80, 0xF0, 0xFB, 0x82, 0x0F, 0x00, 0x11, 0x00, 0x00, 0x05, 0x82, 0x0F, 0x00, 0x80, 0xF8,
          0x00, 0x82, 0x0F, 0x00}},
        {"eight bytes",
         {1, 2, 3, 4, 5, 6, 7, 8},
         3,
         2,
         kAfterSetup,
         {0x80, 0xF0, 0xFB, 0x82, 0x0F, 0xCF, 0x11, 0x07, 0x00, 1,    2,    3,    4,
          5,    6,    7,    8,    0x82, 0x0F, 0xCF, 0x80, 0xF8, 0xFB, 0x82, 0x0F, 0xCF}},
    };
    for (const WriteRow& row : rows) {
        // The row name marks which row failed.
        EXPECT_EQ(write_frame(row.data, row.cs, row.mode, row.dirs), row.expected) << row.name;
    }
}

// The 18 fixed bytes are the 6-byte asserting pin set, the 3-byte command and length, the 3-byte
// high set and the 6-byte releasing pin set.
TEST(Frames, WriteFrameLengthIsEighteenPlusData) {
    for (std::size_t n = 1; n <= frames::kMaxWriteBytes; ++n) {
        const Bytes data(n, 0x5A);
        EXPECT_EQ(write_frame(data, 3, 2, kAfterSetup).size(), 18 + n);
    }
}

TEST(Frames, WriteFrameRefusesNoDataAndMoreThanEightBytes) {
    // Zero bytes and nine bytes both give length 0, which callers can test for.
    EXPECT_EQ(frames::build_write_frame(Bytes{}, 3, 2, kAfterSetup).length, 0u);
    EXPECT_EQ(frames::build_write_frame(Bytes(9, 0x11), 3, 2, kAfterSetup).length, 0u);
}

// The write frame with a reading clocking command and Send Immediate after it; the same refusals.
TEST(Frames, ExchangeFrames) {
    struct Row {
        const char* name;
        Bytes data;
        std::uint32_t mode;
        Bytes expected;
    };
    // The exchange command is the write's with 0x20 added (0x11 becomes 0x31, 0x10 becomes 0x30).
    // The frame is one byte longer, ending in 0x87.
    const Row rows[] = {
        {"one byte, mode 2: DO on the falling edge, DI on the rising",
         {0x05},
         2,
         {0x80, 0xF0, 0xFB, 0x82, 0x0F, 0xCF, 0x31, 0x00, 0x00, 0x05,
          0x82, 0x0F, 0xCF, 0x80, 0xF8, 0xFB, 0x82, 0x0F, 0xCF, 0x87}},
        {"one byte, mode 0: DO on the rising edge, as the write's",
         {0xA5},
         0,
         {0x80, 0xF0, 0xFB, 0x82, 0x0F, 0xCF, 0x30, 0x00, 0x00, 0xA5,
          0x82, 0x0F, 0xCF, 0x80, 0xF8, 0xFB, 0x82, 0x0F, 0xCF, 0x87}},
        {"eight bytes", Bytes(8, 0x3C), 2, {0x80, 0xF0, 0xFB, 0x82, 0x0F, 0xCF, 0x31, 0x07, 0x00,
                                            0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x82,
                                            0x0F, 0xCF, 0x80, 0xF8, 0xFB, 0x82, 0x0F, 0xCF, 0x87}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const frames::ExchangeFrame frame =
            frames::build_exchange_frame(row.data, 3, row.mode, kAfterSetup);
        EXPECT_EQ(Bytes(frame.bytes.begin(), frame.bytes.begin() + static_cast<long>(frame.length)),
                  row.expected);
    }
    // The same limits as the write frame: empty and nine-byte data are refused with length 0.
    EXPECT_EQ(frames::build_exchange_frame(Bytes{}, 3, 2, kAfterSetup).length, 0u);
    EXPECT_EQ(frames::build_exchange_frame(Bytes(9, 0x11), 3, 2, kAfterSetup).length, 0u);
}

struct ReadRow {
    const char* name;
    std::uint8_t count;
    unsigned cs;
    std::uint32_t mode;
    frames::Directions dirs;
    Bytes expected;
};

TEST(Frames, ReadFrames) {
    // Read frames are always 16 bytes whatever the count. There is no data and no high set after
    // the command, only the releasing pin set and 0x87. A count of 255 is sent as 0xFE, count
    // minus one. Chip select 11 gives high byte 0x07.
    const ReadRow rows[] = {
        {"worked example",
         1,
         3,
         2,
         kAfterSetup,
         {0x80, 0xF0, 0xFB, 0x82, 0x0F, 0xCF, 0x21, 0x00, 0x00, 0x80, 0xF8, 0xFB, 0x82, 0x0F, 0xCF,
          0x87}},
        {"mode 0",
         1,
         3,
         0,
         kAfterSetup,
         {0x80, 0xF0, 0xFB, 0x82, 0x0F, 0xCF, 0x20, 0x00, 0x00, 0x80, 0xF8, 0xFB, 0x82, 0x0F, 0xCF,
          0x87}},
        {"before the first set-up",
         1,
         3,
         2,
         kBeforeSetup,
         {0x80, 0xF0, 0x00, 0x82, 0x0F, 0x00, 0x21, 0x00, 0x00, 0x80, 0xF8, 0x00, 0x82, 0x0F, 0x00,
          0x87}},
        {"255 bytes on chip select 11",
         255,
         11,
         2,
         kAfterSetup,
         {0x80, 0xF8, 0xFB, 0x82, 0x07, 0xCF, 0x21, 0xFE, 0x00, 0x80, 0xF8, 0xFB, 0x82, 0x0F, 0xCF,
          0x87}},
    };
    for (const ReadRow& row : rows) {
        EXPECT_EQ(read_frame(row.count, row.cs, row.mode, row.dirs), row.expected) << row.name;
    }
}

// Byte 6 is the command after the 6-byte pin set. Modes 2, 3 and 0xFFFFFFFE have bit 1 set and
// give 0x11/0x21; modes 0, 1 and 4 give 0x10/0x20.
TEST(Frames, OnlyBitOneOfTheModeWordPicksTheDataCommand) {
    struct Row {
        std::uint32_t mode;
        std::uint8_t writeCommand;
        std::uint8_t readCommand;
    };
    const Row rows[] = {{0, 0x10, 0x20}, {1, 0x10, 0x20}, {2, 0x11, 0x21},
                        {3, 0x11, 0x21}, {4, 0x10, 0x20}, {0xFFFFFFFE, 0x11, 0x21}};
    const Bytes data{0x00};
    for (const Row& row : rows) {
        EXPECT_EQ(write_frame(data, 3, row.mode, kAfterSetup)[6], row.writeCommand) << row.mode;
        EXPECT_EQ(read_frame(1, 3, row.mode, kAfterSetup)[6], row.readCommand) << row.mode;
    }
}

TEST(Frames, GpioReadPairAndPinSetCommand) {
    const auto pair = frames::gpio_read_pair();
    EXPECT_EQ(Bytes(pair.begin(), pair.end()), (Bytes{0x81, 0x83, 0x87}));

    // The 16-bit value is split low byte first: 0x0FF0 gives 0xF0 then 0x0F, and 0xA55A gives 0x5A
    // then 0xA5. The direction byte follows each value byte.
    const auto set = frames::pin_set_command(0x0FF0, kAfterSetup);
    EXPECT_EQ(Bytes(set.begin(), set.end()), (Bytes{0x80, 0xF0, 0xFB, 0x82, 0x0F, 0xCF}));
    const auto setBefore = frames::pin_set_command(0xA55A, kBeforeSetup);
    EXPECT_EQ(Bytes(setBefore.begin(), setBefore.end()),
              (Bytes{0x80, 0x5A, 0x00, 0x82, 0xA5, 0x00}));
}

TEST(Frames, ReadModifyWriteChangesOnlyTheNamedLine) {
    struct Row {
        std::uint16_t current;
        int bit;
        int value;
        std::uint16_t expected;
    };
    // Bit 9 is bit 1 of the high byte, so clearing it turns 0x0FF8 into 0x0DF8. A value of 7
    // counts as high. Bits 16 and -1 are out of range and return the input unchanged.
    const Row rows[] = {
        {0x0FF8, 3, 0, 0x0FF0},                           // chip select of the switch driven low
        {0x0FF0, 3, 1, 0x0FF8},                           // and released
        {0x0FF8, 9, 0, 0x0DF8},                           // ACBUS1: bit 1 of the high byte only
        {0x0000, 9, 1, 0x0200},  {0x0FF8, 0, 7, 0x0FF9},  // any non-zero value drives high
        {0x0FF8, 15, 1, 0x8FF8},                          // the top line
        {0x0FF8, 16, 1, 0x0FF8},                          // no such line: nothing changes
        {0x0FF8, -1, 0, 0x0FF8},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(frames::rmw_bus_value(row.current, row.bit, row.value), row.expected)
            << "bit " << row.bit << " value " << row.value;
    }
}

TEST(Frames, BusValueHasTheLowByteFirst) {
    // The first argument is the low byte and the second is shifted up 8.
    EXPECT_EQ(frames::bus_value(0xF8, 0x0F), 0x0FF8);
    EXPECT_EQ(frames::bus_value(0x00, 0xFF), 0xFF00);
}

}  // namespace
