#include "board/switch_register.h"

#include "board/board_state.h"
#include "bus/bus_state.h"
#include "bus/spi.h"
#include "link/board_health.h"
#include "platform/mpsse/mpsse_vocabulary.h"

namespace {

/// Notes what a frame carrying @p byte left in the switch. A change of the generator's inputs
/// that went out while the switch was in doubt may have been swallowed with the rest (an
/// engine waiting for the end of a cut frame takes whatever comes), and one in a frame that
/// did not go out whole may never have arrived: either way the generator may have missed a
/// reset or a pattern select that the switch now shows it as having had.
void note_sent(std::uint8_t byte, bool edge) {
    g_board.switchHeld = g_bus.lastFrameWhole != 0 ? byte : kSwitchUnknown;
    if (edge && !board_configured())
        g_board.edgeInDoubt = 1;
}

bool changes_generator_inputs(std::uint8_t byte) {
    return ((byte ^ g_board.lastSent) & kGeneratorInputs) != 0;
}

}  // namespace

void send_switch_byte(std::uint8_t byte) {
    const bool edge = changes_generator_inputs(byte);
    g_board.lastSent = byte;
    wrt_SPI(1, &byte, pins::CS_SWITCH);
    note_sent(byte, edge);
}

std::optional<std::uint8_t> exchange_switch_byte(std::uint8_t byte) {
    const bool edge = changes_generator_inputs(byte);
    g_board.lastSent = byte;
    const std::uint8_t* answer = xfer_SPI(1, &byte, pins::CS_SWITCH);
    note_sent(byte, edge);
    if (answer == nullptr)
        return std::nullopt;
    return answer[0];
}

void writeSwitch(int switchNumber) {
    if (switchNumber != kAnalogSwitch)
        return;
    send_switch_byte(static_cast<std::uint8_t>(g_board.switchRegister & 0xFF));
}

int with_pattern(int reg, int ringValue) {
    return ringValue != 0 ? (reg | kSwitchPatternBit) : (reg & ~kSwitchPatternBit);
}
