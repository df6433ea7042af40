#include "board/switch_presence.h"

#include <array>

#include "board/board_state.h"
#include "bus/spi.h"
#include "platform/mpsse/mpsse_vocabulary.h"

const char* const kSwitchSilentReason =
    "The bridge answers, but the board's switch does not. Check the board's supply, the cable "
    "to the board and the SPI mode on the debug panel.";

SwitchAnswer judge_switch_answer(std::uint8_t lastWritten, std::uint8_t heldBefore,
                                 std::uint8_t shiftedThrough) {
    if (shiftedThrough != kPresenceMarker)
        return SwitchAnswer::Silent;
    return heldBefore == lastWritten ? SwitchAnswer::Holds : SwitchAnswer::LostRegister;
}

PresenceCheck check_switch_presence() {
    // The byte the last whole switch frame left in the switch; the frame puts it in again.
    const auto written = static_cast<std::uint8_t>(g_board.lastSent & 0xFF);
    const std::array<std::uint8_t, 2> frame{kPresenceMarker, written};
    // A stray byte read as the answer would stand for a switch that is not there, or the
    // other way round.
    if (!drop_stale_answers())
        return {SwitchAnswer::BridgeFailed, written, 0, 0};
    const std::uint8_t* answer = xfer_SPI(frame.size(), frame.data(), pins::CS_SWITCH);
    // Bytes beside the answer (a stray byte, a bad-command reply) mean it cannot be trusted:
    // a switch taken for silent on their account would be configured anew for nothing.
    if (answer == nullptr || !receive_queue_empty())
        return {SwitchAnswer::BridgeFailed, written, 0, 0};
    return {judge_switch_answer(written, answer[0], answer[1]), written, answer[0], answer[1]};
}
