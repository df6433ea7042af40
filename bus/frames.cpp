#include "bus/frames.h"

#include <algorithm>

#include "platform/mpsse/mpsse_vocabulary.h"

namespace frames {

namespace {

/// SCK = 60 MHz / ((1 + divisor) * 2): 29 gives the switch's 1 MHz.
constexpr std::uint16_t kSpiClockDivisor = 29;

constexpr std::uint8_t low_byte(unsigned value) {
    return static_cast<std::uint8_t>(value & 0xFFu);
}
constexpr std::uint8_t high_byte(unsigned value) {
    return static_cast<std::uint8_t>((value >> 8) & 0xFFu);
}

/// Only bit 1 of the mode word counts; it becomes bit 0 (data out on the falling edge).
constexpr bool data_out_on_falling_edge(std::uint32_t spiModeWord) {
    return (spiModeWord & 0x2u) != 0;
}

}  // namespace

Directions directions(std::uint8_t lowDriveEnable, std::uint8_t highDriveEnable) {
    return {lowDriveEnable != 0 ? pins::LOW_DIRECTION : std::uint8_t{0},
            highDriveEnable != 0 ? pins::HIGH_DIRECTION : std::uint8_t{0}};
}

ChipSelectBytes chip_select_bytes(unsigned cs) {
    ChipSelectBytes bytes{pins::LOW_IDLE, pins::HIGH_IDLE};
    if (cs >= pins::CS_FIRST_LOW && cs <= pins::CS_LAST_LOW) {
        bytes.low = static_cast<std::uint8_t>(pins::LOW_IDLE & ~(1u << cs));
    } else if (cs >= pins::CS_FIRST_HIGH && cs <= pins::CS_LAST_HIGH) {
        bytes.high =
            static_cast<std::uint8_t>(pins::HIGH_IDLE & ~(1u << (cs - pins::CS_FIRST_HIGH)));
    }
    return bytes;
}

std::array<std::uint8_t, kSetupBlockSize> setup_block() {
    // The divisor goes first; disabling divide-by-5 afterwards still applies it to 60 MHz.
    return {mpsse::TCK_DIVISOR,
            low_byte(kSpiClockDivisor),
            high_byte(kSpiClockDivisor),
            mpsse::DISABLE_CLK_DIV5,
            mpsse::DISABLE_3_PHASE,
            mpsse::DISABLE_ADAPTIVE_CLK,
            mpsse::SET_BITS_LOW,
            pins::LOW_IDLE,
            pins::LOW_DIRECTION,
            mpsse::SET_BITS_HIGH,
            pins::HIGH_IDLE,
            pins::HIGH_DIRECTION};
}

WriteFrame build_write_frame(std::span<const std::uint8_t> data, unsigned cs,
                             std::uint32_t spiModeWord, Directions dirs) {
    WriteFrame frame{};
    if (data.empty() || data.size() > kMaxWriteBytes)
        return frame;
    const ChipSelectBytes select = chip_select_bytes(cs);
    const unsigned lengthField = static_cast<unsigned>(data.size()) - 1;
    std::size_t at = 0;
    auto put = [&frame, &at](std::uint8_t byte) { frame.bytes[at++] = byte; };

    // The select command drives ADBUS whatever the low flag says, so a write made before the
    // set-up still clocks the switch.
    put(mpsse::SET_BITS_LOW);
    put(select.low);
    put(pins::LOW_DIRECTION);
    put(mpsse::SET_BITS_HIGH);
    put(select.high);
    put(dirs.high);
    put(data_out_on_falling_edge(spiModeWord) ? mpsse::CLOCK_BYTES_OUT_NEG
                                              : mpsse::CLOCK_BYTES_OUT_POS);
    put(low_byte(lengthField));
    put(high_byte(lengthField));
    for (const std::uint8_t byte : data)
        put(byte);
    put(mpsse::SET_BITS_HIGH);
    put(select.high);
    put(dirs.high);
    put(mpsse::SET_BITS_LOW);
    put(pins::LOW_IDLE);
    put(dirs.low);
    put(mpsse::SET_BITS_HIGH);
    put(pins::HIGH_IDLE);
    put(dirs.high);
    frame.length = at;
    return frame;
}

ExchangeFrame build_exchange_frame(std::span<const std::uint8_t> data, unsigned cs,
                                   std::uint32_t spiModeWord, Directions dirs) {
    ExchangeFrame frame{};
    const WriteFrame write = build_write_frame(data, cs, spiModeWord, dirs);
    if (write.length == 0)
        return frame;
    std::copy_n(write.bytes.begin(), write.length, frame.bytes.begin());
    frame.length = write.length;
    // The clocking command is the write frame's seventh byte: both of its forms sample DI on
    // the rising edge, the one the switch's data output is steady on.
    constexpr std::size_t kClockingCommand = 6;
    frame.bytes[kClockingCommand] |= mpsse::DO_READ;
    // Without Send Immediate the answer would wait in the chip for its latency timer.
    frame.bytes[frame.length++] = mpsse::SEND_IMMEDIATE;
    return frame;
}

std::array<std::uint8_t, kReadFrameSize> build_read_frame(std::uint8_t count, unsigned cs,
                                                          std::uint32_t spiModeWord,
                                                          Directions dirs) {
    const ChipSelectBytes select = chip_select_bytes(cs);
    // Bit 0 of the read command concerns data out; both forms sample on the rising edge.
    const std::uint8_t readCommand = data_out_on_falling_edge(spiModeWord)
                                         ? mpsse::CLOCK_BYTES_IN_POS_WRITE_NEG
                                         : mpsse::CLOCK_BYTES_IN_POS;
    return {mpsse::SET_BITS_LOW,  select.low,           dirs.low,
            mpsse::SET_BITS_HIGH, select.high,          dirs.high,
            readCommand,          low_byte(count - 1u), 0x00,
            mpsse::SET_BITS_LOW,  pins::LOW_IDLE,       dirs.low,
            mpsse::SET_BITS_HIGH, pins::HIGH_IDLE,      dirs.high,
            mpsse::SEND_IMMEDIATE};
}

std::array<std::uint8_t, kGpioReadSize> gpio_read_pair() {
    // Without Send Immediate the two bytes wait in the chip for its latency timer (2 ms),
    // longer than the pin write waits before it looks at the queue.
    return {mpsse::GET_BITS_LOW, mpsse::GET_BITS_HIGH, mpsse::SEND_IMMEDIATE};
}

std::array<std::uint8_t, 3> sync_probe() {
    return {mpsse::SYNC_OPCODE_A, mpsse::SYNC_OPCODE_B, mpsse::SEND_IMMEDIATE};
}

std::array<std::uint8_t, 4> sync_answer() {
    return {mpsse::BAD_COMMAND_REPLY, mpsse::SYNC_OPCODE_A, mpsse::BAD_COMMAND_REPLY,
            mpsse::SYNC_OPCODE_B};
}

std::uint16_t idle_with_overrides(std::uint8_t overrides) {
    constexpr unsigned kLines = pins::SCK | pins::SDO | pins::SDI;
    const unsigned low = (pins::LOW_IDLE & ~kLines) | (overrides & kLines);
    return static_cast<std::uint16_t>(low | (static_cast<unsigned>(pins::HIGH_IDLE) << 8));
}

std::array<std::uint8_t, 6> pin_set_command(std::uint16_t busValue, Directions dirs) {
    return {mpsse::SET_BITS_LOW,  low_byte(busValue),  dirs.low,
            mpsse::SET_BITS_HIGH, high_byte(busValue), dirs.high};
}

std::uint16_t rmw_bus_value(std::uint16_t current, int bit, int value) {
    if (bit < 0 || bit > 15)
        return current;
    const unsigned mask = 1u << bit;
    const unsigned setValue = value != 0 ? mask : 0u;
    return static_cast<std::uint16_t>((current & ~mask) | setValue);
}

std::uint16_t bus_value(std::uint8_t low, std::uint8_t high) {
    return static_cast<std::uint16_t>(low | (high << 8));
}

}  // namespace frames
