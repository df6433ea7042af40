#pragma once
// The MPSSE command set and the board's pin map, named once. The bus layer builds its frames
// from these names and the virtual board decodes with them; no other file spells an opcode.

#include <cstdint>

namespace mpsse {

// --- Shifting commands (opcodes 0x00-0x7F are bit fields) -------------------------------------
inline constexpr std::uint8_t WRITE_NEG = 0x01;  ///< DO changes on the falling SCK edge
inline constexpr std::uint8_t BITMODE = 0x02;    ///< length counts bits, not bytes
inline constexpr std::uint8_t READ_NEG = 0x04;   ///< DI sampled on the falling SCK edge
inline constexpr std::uint8_t LSB = 0x08;        ///< least significant bit first
inline constexpr std::uint8_t DO_WRITE = 0x10;   ///< clock data out on DO
inline constexpr std::uint8_t DO_READ = 0x20;    ///< clock data in from DI
inline constexpr std::uint8_t WRITE_TMS = 0x40;  ///< clock data out on TMS

/// Bytes out, MSB first, DO changing on the rising edge (suits a clock resting high).
inline constexpr std::uint8_t CLOCK_BYTES_OUT_POS = DO_WRITE;  // 0x10
/// Bytes out, MSB first, DO changing on the falling edge: SPI mode 0 with SCK resting low.
inline constexpr std::uint8_t CLOCK_BYTES_OUT_NEG = DO_WRITE | WRITE_NEG;  // 0x11
/// Bytes in, MSB first, sampled on the rising edge; DO is not clocked.
inline constexpr std::uint8_t CLOCK_BYTES_IN_POS = DO_READ;  // 0x20
/// Bytes in with bit 0 set. Bit 0 concerns data out, so the sampling edge is still rising.
inline constexpr std::uint8_t CLOCK_BYTES_IN_POS_WRITE_NEG = DO_READ | WRITE_NEG;  // 0x21
/// Bytes in, MSB first, sampled on the falling edge.
inline constexpr std::uint8_t CLOCK_BYTES_IN_NEG = DO_READ | READ_NEG;  // 0x24
/// Bytes out and in at once, MSB first: DO changes on the rising edge, DI sampled on the rising.
inline constexpr std::uint8_t CLOCK_BYTES_OUT_IN_POS = DO_WRITE | DO_READ;  // 0x30
/// Bytes out and in at once, MSB first: DO changes on the falling edge, DI sampled on the
/// rising: SPI mode 0, reading what the slave shifts out while the new bytes shift in.
inline constexpr std::uint8_t CLOCK_BYTES_OUT_NEG_IN_POS = DO_WRITE | DO_READ | WRITE_NEG;  // 0x31

// --- Pin and clock commands -------------------------------------------------------------------
inline constexpr std::uint8_t SET_BITS_LOW = 0x80;   ///< value, direction of ADBUS0-7
inline constexpr std::uint8_t GET_BITS_LOW = 0x81;   ///< answers one byte: ADBUS levels
inline constexpr std::uint8_t SET_BITS_HIGH = 0x82;  ///< value, direction of ACBUS0-7
inline constexpr std::uint8_t GET_BITS_HIGH = 0x83;  ///< answers one byte: ACBUS levels
inline constexpr std::uint8_t LOOPBACK_START = 0x84;
inline constexpr std::uint8_t LOOPBACK_END = 0x85;
inline constexpr std::uint8_t TCK_DIVISOR = 0x86;       ///< divisor low byte, high byte
inline constexpr std::uint8_t SEND_IMMEDIATE = 0x87;    ///< flush replies without the latency wait
inline constexpr std::uint8_t DISABLE_CLK_DIV5 = 0x8A;  ///< 60 MHz master clock
inline constexpr std::uint8_t ENABLE_CLK_DIV5 = 0x8B;   ///< 12 MHz master clock (power-up state)
inline constexpr std::uint8_t ENABLE_3_PHASE = 0x8C;
inline constexpr std::uint8_t DISABLE_3_PHASE = 0x8D;
inline constexpr std::uint8_t ENABLE_ADAPTIVE_CLK = 0x96;
inline constexpr std::uint8_t DISABLE_ADAPTIVE_CLK = 0x97;
/// Clocks 1-8 bits (length byte = count - 1) with no data in or out.
inline constexpr std::uint8_t CLOCK_BITS_NO_DATA = 0x8E;
/// Clocks 8 x (LenL, LenH + 1) bits with no data in or out.
inline constexpr std::uint8_t CLOCK_BYTES_NO_DATA = 0x8F;
/// FT232H only: outputs named by the two mask bytes (low, high) drive zeros only.
inline constexpr std::uint8_t DRIVE_ZERO_ONLY = 0x9E;
/// The engine runs no further command until GPIOL1 is high (0x88) or low (0x89).
inline constexpr std::uint8_t WAIT_ON_HIGH = 0x88;
inline constexpr std::uint8_t WAIT_ON_LOW = 0x89;
/// Clocks SCK with no data until GPIOL1 is high (0x94) or low (0x95).
inline constexpr std::uint8_t CLOCK_UNTIL_HIGH = 0x94;
inline constexpr std::uint8_t CLOCK_UNTIL_LOW = 0x95;
/// Clocks 8 x (LenL, LenH + 1) bits with no data, or fewer if GPIOL1 goes high (0x9C) or
/// low (0x9D) first.
inline constexpr std::uint8_t CLOCK_BYTES_OR_HIGH = 0x9C;
inline constexpr std::uint8_t CLOCK_BYTES_OR_LOW = 0x9D;

/// GPIOL1 (ADBUS5): the line the waits and the clock-until commands watch.
inline constexpr int GPIOL1_BIT = 5;
/// GPIOL3 (ADBUS7): the return clock (RTCK) that adaptive clocking waits for.
inline constexpr int GPIOL3_BIT = 7;

/// First byte of the engine's answer to a command it does not know; the opcode follows.
inline constexpr std::uint8_t BAD_COMMAND_REPLY = 0xFA;
/// Opcodes the command set leaves undefined; FTDI's application notes send them to bring the
/// host in step with the engine, which answers each with BAD_COMMAND_REPLY and the opcode.
inline constexpr std::uint8_t SYNC_OPCODE_A = 0xAA;
inline constexpr std::uint8_t SYNC_OPCODE_B = 0xAB;

/// Master clock in Hz with divide-by-5 off; SCK = master / ((1 + divisor) * 2).
inline constexpr std::uint32_t MASTER_CLOCK_HZ = 60'000'000;
inline constexpr std::uint32_t MASTER_CLOCK_DIV5_HZ = 12'000'000;

}  // namespace mpsse

namespace pins {

// --- The board's pin map: bit numbers in the 16-bit bus value (ADBUS0-7, then ACBUS0-7) -------
inline constexpr int SCK_BIT = 0;        ///< ADBUS0, SPI clock, test point TP1
inline constexpr int SDO_BIT = 1;        ///< ADBUS1, data to the analog switch, TP2
inline constexpr int SDI_BIT = 2;        ///< ADBUS2, data from the analog switch (input), TP3
inline constexpr int CS_SWITCH_BIT = 3;  ///< ADBUS3, chip select of the MAX14662, TP4

inline constexpr std::uint8_t SCK = 1u << SCK_BIT;
inline constexpr std::uint8_t SDO = 1u << SDO_BIT;
inline constexpr std::uint8_t SDI = 1u << SDI_BIT;

/// Chip-select numbers: 3-7 are ADBUS3-7, 8-11 are ACBUS0-3, all active low.
inline constexpr unsigned CS_SWITCH = 3;
inline constexpr unsigned CS_FIRST_LOW = 3;
inline constexpr unsigned CS_LAST_LOW = 7;
inline constexpr unsigned CS_FIRST_HIGH = 8;
inline constexpr unsigned CS_LAST_HIGH = 11;

/// Chip-select lines of each byte.
inline constexpr std::uint8_t LOW_CS_MASK = 0xF8;   ///< ADBUS3-7
inline constexpr std::uint8_t HIGH_CS_MASK = 0x0F;  ///< ACBUS0-3

/// Idle levels: every chip select high, SCK and SDO low, ACBUS6-7 low.
inline constexpr std::uint8_t LOW_IDLE = 0xF8;
inline constexpr std::uint8_t HIGH_IDLE = 0x0F;
/// Directions (1 = output): ADBUS2 (SDI) and ACBUS4-5 are inputs.
inline constexpr std::uint8_t LOW_DIRECTION = 0xFB;
inline constexpr std::uint8_t HIGH_DIRECTION = 0xCF;

}  // namespace pins
