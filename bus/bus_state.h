#pragma once
// The MPSSE bus engine's run-long state: the drive-enable flags that gate the pin directions,
// the SPI clock-edge choice and the buffers the bridge's answers are read into.

#include <cstddef>
#include <cstdint>

/// Size of the SPI read buffer; a read fills its first bytes and leaves the rest as it was.
inline constexpr std::size_t kReadBufferSize = 256;
/// The SPI mode word's start value: data out on the falling SCK edge.
inline constexpr std::uint32_t kDefaultSpiModeWord = 2;
/// The lines the debug panel drives directly (SCK, SDO, SDI): ADBUS0-2.
inline constexpr std::uint8_t kOverridableLines = 0x07;

struct BusState {
    std::uint8_t lowDriveEnable;   ///< 1 once the set-up ran: ADBUS pin commands drive 0xFB
    std::uint8_t highDriveEnable;  ///< 1 once the set-up ran: ACBUS pin commands drive 0xCF
    std::uint32_t spiModeWord;     ///< bit 1: data out on the falling SCK edge; debug panel sets it
    std::uint8_t readBuffer[kReadBufferSize];  ///< bytes of the last SPI reads, older ones behind
    std::uint32_t lastReadReceived;  ///< bytes the last SPI read got (0: its answer was lost)
    std::uint8_t busReadBuffer[2];   ///< ADBUS, ACBUS levels of the last bus read
    std::uint8_t pinWriteBuffer[2];  ///< ADBUS, ACBUS levels read by the last pin write
    std::uint8_t lastFrameWhole;     ///< 1 when the last switch frame went out whole through an
                                     ///< engine in step
    std::uint8_t pinOverrides;       ///< SCK, SDO, SDI (bits 0-2) as the debug panel last set them
};

extern BusState g_bus;
