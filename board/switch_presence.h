#pragma once
// The presence check: whether the board's MAX14662 switch answers and still holds what the
// program last wrote, without moving any of its outputs. The bridge is powered from USB; the
// switch and the generator have a supply of their own, so a bridge that answers says nothing
// of the board behind it (unpowered, not fitted, a cable with the board's name), and a switch
// whose supply went and came back holds 0x00 again.
//
// One frame on the switch's chip select, 16 clocks: a marker byte, then the byte last written.
// The switch's shift register is 8 bits long, so it shifts out what it held and then the
// marker, and the chip-select rise latches the last 8 bits in, the byte it already holds: no
// output moves. A switch without supply drives nothing on its data output, which then reads
// as the bridge's pull (0x00 or 0xFF); the marker is neither, nor does it survive a frame
// clocked on the wrong edge (it comes back shifted by one bit).

#include <cstdint>

/// The byte shifted in ahead of the register's own value.
inline constexpr std::uint8_t kPresenceMarker = 0xA5;

/// What one presence check found.
enum class SwitchAnswer {
    Holds,         ///< the marker came back behind the byte last written
    LostRegister,  ///< the marker came back, the byte did not: the switch lost its register
    Silent,        ///< no marker: the switch does not answer
    BridgeFailed,  ///< the frame did not go out whole or its answer was lost (the link's business)
};

/// @return the verdict on the two bytes read back as @p lastWritten and then the marker went
/// in: @p heldBefore (what the switch held) and @p shiftedThrough (what came out behind it).
[[nodiscard]] SwitchAnswer judge_switch_answer(std::uint8_t lastWritten, std::uint8_t heldBefore,
                                               std::uint8_t shiftedThrough);

/// One check's verdict and the two bytes it read back (both 0 when nothing was read).
struct PresenceCheck {
    SwitchAnswer answer;
    std::uint8_t written;         ///< the byte last written, shifted in behind the marker
    std::uint8_t heldBefore;      ///< what came out first: what the switch held
    std::uint8_t shiftedThrough;  ///< what came out behind it: the marker, if the switch is there
};

/// Empties the receive queue, sends the presence frame with the byte last written, in the SPI
/// mode in force, and judges
/// the answer. Reports nothing and marks nothing beyond what the SPI layer does for a frame
/// that did not go out whole.
[[nodiscard]] PresenceCheck check_switch_presence();

/// Why the board is not shown as good while its switch does not answer, for the operator: a
/// static text.
extern const char* const kSwitchSilentReason;
