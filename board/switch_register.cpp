#include "board/switch_register.h"

#include <cstdint>

#include "board/board_state.h"
#include "bus/mpsse_vocabulary.h"
#include "bus/spi.h"

void writeSwitch(int switchNumber) {
    if (switchNumber != kAnalogSwitch)
        return;
    const auto byte = static_cast<std::uint8_t>(g_board.switchRegister & 0xFF);
    wrt_SPI(1, &byte, pins::CS_SWITCH);
}

int with_pattern(int reg, int ringValue) {
    return ringValue != 0 ? (reg | kSwitchPatternBit) : (reg & ~kSwitchPatternBit);
}
