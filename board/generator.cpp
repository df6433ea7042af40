#include "board/generator.h"

#include "board/board_state.h"
#include "board/switch_register.h"
#include "platform/rte/rte.h"

namespace {

/// The generator needs its reset input released this long before a reset is asserted.
constexpr double kResetReleasedSeconds = 0.05;
/// Length of the reset the generator is held in.
constexpr double kResetAssertedSeconds = 0.2;

PatternChoice g_patternChoice = nullptr;

}  // namespace

// The register changes before each write and keeps its value whatever the write gives.

void resetPulse() {
    g_board.switchRegister &= ~kSwitchResetBit;
    writeSwitch(kAnalogSwitch);
    Delay(kResetReleasedSeconds);
    g_board.switchRegister |= kSwitchResetBit;
    writeSwitch(kAnalogSwitch);
    Delay(kResetAssertedSeconds);
    g_board.switchRegister &= ~kSwitchResetBit;
    writeSwitch(kAnalogSwitch);
}

void take_pattern_from(PatternChoice choice) {
    g_patternChoice = choice;
}

void patternStep() {
    const int choice = g_patternChoice != nullptr ? g_patternChoice() : 0;
    g_board.switchRegister = with_pattern(g_board.switchRegister, choice);
    writeSwitch(kAnalogSwitch);
}

int InitializeConfig() {
    // Reset asserted and every other switch open: the generator starts from a known state.
    g_board.switchRegister = kSwitchResetBit;
    writeSwitch(kAnalogSwitch);
    g_board.switchRegister |= kSwitchResetBit;
    writeSwitch(kAnalogSwitch);
    Delay(kResetReleasedSeconds);
    g_board.switchRegister &= ~kSwitchResetBit;
    writeSwitch(kAnalogSwitch);
    patternStep();
    resetPulse();
    return 0;
}

int CB_DataSelect(int /*panel*/, int /*control*/, int event, void* /*callbackData*/,
                  int /*eventData1*/, int /*eventData2*/) {
    if (event != EVENT_COMMIT)
        return 0;
    patternStep();
    resetPulse();
    return 0;
}

int CB_Reset(int /*panel*/, int /*control*/, int event, void* /*callbackData*/, int /*eventData1*/,
             int /*eventData2*/) {
    if (event != EVENT_COMMIT)
        return 0;
    resetPulse();
    return 0;
}
