#pragma once
// Sending the switch register to the MAX14662 analog switch on chip select 3, and keeping
// track of what the switch is known to hold.

#include <cstdint>
#include <optional>

#include "board/board_state.h"

/// Switch number of the board's one analog switch.
inline constexpr int kAnalogSwitch = 1;

/// For switch 1, sends the register's low byte to the switch in one SPI write; for any other
/// number sends nothing. A failed write is reported by the SPI layer.
void writeSwitch(int switchNumber);

/// Sends @p byte to the switch in one SPI write, noting what the switch then holds and whether
/// a change of the generator's inputs may have missed it (see BoardState).
void send_switch_byte(std::uint8_t byte);

/// Sends @p byte to the switch and reads back, as it shifts in, the byte the switch shifts out.
/// @return what the switch held before, or std::nullopt when the frame did not go out whole or
/// its answer was lost.
std::optional<std::uint8_t> exchange_switch_byte(std::uint8_t byte);

/// @return @p reg with the pattern-select bit set when @p ringValue is non-zero, else cleared.
int with_pattern(int reg, int ringValue);
