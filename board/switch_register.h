#pragma once
// Sending the switch register to the MAX14662 analog switch on chip select 3.

#include "board/board_state.h"

/// Switch number of the board's one analog switch.
inline constexpr int kAnalogSwitch = 1;

/// For switch 1, sends the register's low byte to the switch in one SPI write; for any other
/// number sends nothing. A failed write is reported by the SPI layer.
void writeSwitch(int switchNumber);

/// @return @p reg with the pattern-select bit set when @p ringValue is non-zero, else cleared.
int with_pattern(int reg, int ringValue);
