#pragma once
// The MPSSE byte sequences the bus engine sends, as pure functions of their inputs: the
// set-up block, the SPI write and read frames with their chip-select bytes, the GPIO read
// pair, the pin-set command and the new bus value of a read-modify-write.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace frames {

/// Direction bytes of the pin commands (1 = output).
struct Directions {
    std::uint8_t low;   ///< ADBUS0-7
    std::uint8_t high;  ///< ACBUS0-7
};

/// @return 0xFB / 0xCF for a set drive-enable flag and 0x00 (all inputs) for a clear one.
Directions directions(std::uint8_t lowDriveEnable, std::uint8_t highDriveEnable);

/// Pin levels while one chip select is asserted: SCK and SDO low, the selected line low and
/// every other chip select high.
struct ChipSelectBytes {
    std::uint8_t low;   ///< ADBUS levels: 0xF8 with bit cs cleared for cs 3-7
    std::uint8_t high;  ///< ACBUS levels: 0x0F with bit cs-8 cleared for cs 8-11
};

/// @param cs chip-select number; numbers outside 3-11 assert no line.
ChipSelectBytes chip_select_bytes(unsigned cs);

inline constexpr std::size_t kSetupBlockSize = 12;
/// @return 1 MHz SCK from the 60 MHz master clock, two-phase, no adaptive clocking, and
/// both bytes at their idle levels and directions.
std::array<std::uint8_t, kSetupBlockSize> setup_block();

inline constexpr std::size_t kMaxWriteBytes = 8;
inline constexpr std::size_t kWriteFrameOverhead = 18;
inline constexpr std::size_t kWriteFrameCapacity = kWriteFrameOverhead + kMaxWriteBytes;
inline constexpr std::size_t kReadFrameSize = 16;

/// A write frame; length 0 marks a refused frame (no data or more than kMaxWriteBytes).
struct WriteFrame {
    std::array<std::uint8_t, kWriteFrameCapacity> bytes;  ///< the frame, length bytes valid
    std::size_t length;                                   ///< 18 + data bytes, or 0
};

/// Chip select asserted, the data clocked out MSB first, every line back to idle.
/// @param data 1 to 8 bytes; @param spiModeWord bit 1 set: data changes on the falling SCK edge.
/// @param dirs the directions in force; the first low-byte command always drives 0xFB.
WriteFrame build_write_frame(std::span<const std::uint8_t> data, unsigned cs,
                             std::uint32_t spiModeWord, Directions dirs);

inline constexpr std::size_t kExchangeFrameOverhead = kWriteFrameOverhead + 1;
inline constexpr std::size_t kExchangeFrameCapacity = kExchangeFrameOverhead + kMaxWriteBytes;

/// An exchange frame; length 0 marks a refused frame, as for a write frame.
struct ExchangeFrame {
    std::array<std::uint8_t, kExchangeFrameCapacity> bytes;  ///< the frame, length bytes valid
    std::size_t length;                                      ///< 19 + data bytes, or 0
};

/// The write frame of @p data, with its clocking command reading DI on the rising SCK edge as
/// the bytes go out, then Send Immediate: the device's answer is the bytes it shifted out
/// while these shifted in (for a shift register, what it held before the frame).
ExchangeFrame build_exchange_frame(std::span<const std::uint8_t> data, unsigned cs,
                                   std::uint32_t spiModeWord, Directions dirs);

/// Chip select asserted, @p count bytes clocked in MSB first on rising SCK, lines to idle,
/// then Send Immediate: the chip hands the bytes read to USB at once instead of holding them
/// until its latency timer runs out.
/// @param count 1 to 255 bytes.
std::array<std::uint8_t, kReadFrameSize> build_read_frame(std::uint8_t count, unsigned cs,
                                                          std::uint32_t spiModeWord,
                                                          Directions dirs);

inline constexpr std::size_t kGpioReadSize = 3;
/// @return the commands that read ADBUS then ACBUS, and Send Immediate; the engine answers
/// with those 2 bytes, which reach the host at once rather than after the latency timer.
std::array<std::uint8_t, kGpioReadSize> gpio_read_pair();

/// Two opcodes the engine does not know, then Send Immediate. An engine in step with the
/// host answers each with the bad-command byte and the opcode (sync_answer()); one still
/// waiting for the arguments or data of a cut command takes them as such and answers
/// otherwise or not at all.
std::array<std::uint8_t, 3> sync_probe();
/// The answer of an engine in step to sync_probe().
std::array<std::uint8_t, 4> sync_answer();

/// @return the bus value of every line at its idle level except SCK, SDO and SDI, which take
/// the levels of @p overrides (bits 0-2).
std::uint16_t idle_with_overrides(std::uint8_t overrides);

/// @return the commands that drive both bytes of @p busValue (ADBUS in bits 0-7).
std::array<std::uint8_t, 6> pin_set_command(std::uint16_t busValue, Directions dirs);

/// @return @p current with line @p bit (0-15) set when @p value is non-zero, else cleared;
/// a bit number outside 0-15 changes nothing.
std::uint16_t rmw_bus_value(std::uint16_t current, int bit, int value);

/// @return the bus value of two answer bytes, ADBUS in bits 0-7 and ACBUS in bits 8-15.
std::uint16_t bus_value(std::uint8_t low, std::uint8_t high);

}  // namespace frames
