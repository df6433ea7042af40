#include "board/generator.h"

#include "board/board_state.h"
#include "board/switch_register.h"
#include "platform/rte/rte.h"
#include "ui/core/panel_handles.h"
#include "ui/main_uir.h"

namespace {

/// The generator needs its reset input released this long before a reset is asserted.
constexpr double kResetReleasedSeconds = 0.05;
/// Length of the reset the generator is held in.
constexpr double kResetAssertedSeconds = 0.2;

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

void patternStep() {
    int ringValue = 0;
    // The ring is read on the main panel whichever panel the callback was given.
    GetCtrlVal(g_panels.main, PANELMAIN_DATA_SELECT, &ringValue);
    g_board.switchRegister = with_pattern(g_board.switchRegister, ringValue);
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
