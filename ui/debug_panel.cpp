#include "ui/debug_panel.h"

#include <cstdint>

#include "board/diagnostics.h"
#include "board/switch_presence.h"
#include "board/switch_register.h"
#include "bus/gpio.h"
#include "bus/recovery.h"
#include "bus/spi.h"
#include "link/board_health.h"
#include "link/link_state.h"
#include "link/status.h"
#include "link/supervisor_state.h"
#include "platform/rte/rte.h"
#include "report/report.h"
#include "ui/bus_bits.h"
#include "ui/core/panel_handles.h"
#include "ui/main_uir.h"

DebugPanelState g_debugPanel{};

namespace {

constexpr double kPulseLeadTime = 0.05;
constexpr double kPulseAssertTime = 0.1;
constexpr std::uint16_t kAllLinesHigh = 0xFFFF;

int value_of(int control) {
    int value = 0;
    GetCtrlVal(g_panels.debug, control, &value);
    return value;
}

// The PRBS Reset and PRBS_CTR boxes show what the switch holds, the generator's reset and
// pattern-select inputs, while the panel is open. After a write that did not reach the switch
// whole nothing is known of it, and the boxes keep what they showed until the write-back.
void show_switch_boxes() {
    if (g_debugOutput.debugPanelOpen == 0 || g_board.switchHeld == kSwitchUnknown)
        return;
    SetCtrlVal(g_panels.debug, PANELDEBUG_PRBS_RESET,
               (g_board.switchHeld & kSwitchResetBit) != 0 ? 1 : 0);
    SetCtrlVal(g_panels.debug, PANELDEBUG_PRBS_CTR,
               (g_board.switchHeld & kSwitchPatternBit) != 0 ? 1 : 0);
}

void set_reset_box_and_write(int level) {
    SetCtrlVal(g_panels.debug, PANELDEBUG_PRBS_RESET, level);
    CB_Debug(g_panels.debug, PANELDEBUG_PRBS_RESET, EVENT_COMMIT, nullptr, 0, 0);
}

/// Between two rounds of the loopback test the windows paint and the input held back so far
/// is looked at. Diag Go pressed again stops the test, and that press starts nothing after
/// it. A quit (the main window's close box or Close button, File > Exit, SIGINT, SIGTERM)
/// stops it too, and then runs as usual once the test has returned.
LoopbackStop loopback_stop_check() {
    ProcessPendingInput();
    if (QuitSignalHeld() != 0 || HeldCommit(g_panels.main, PANELMAIN_CLOSE, 0) != 0 ||
        HeldMenuPick(g_panels.main, MENUBAR_MENU_FILE_Exit) != 0)
        return LoopbackStop::Leaving;
    if (HeldCommit(g_panels.debug, PANELDEBUG_DEBUG_BUTTON, 1) != 0)
        return LoopbackStop::Operator;
    return LoopbackStop::None;
}

void run_diagnostics() {
    if (value_of(PANELDEBUG_SWITCHES) != 0)
        switchMax14662Dump();
    if (value_of(PANELDEBUG_RDWR_ERR_RATE) != 0)
        rdWrErrRate(&loopback_stop_check);
}

/// The refresh does nothing while the panel is closed, so its timer runs only while the panel
/// is open: a program at rest wakes for the supervisor alone.
void run_refresh_timer(bool on) {
    SetCtrlAttribute(g_panels.debug, PANELDEBUG_TIMER_DEBUG, ATTR_ENABLED, on ? 1 : 0);
}

/// A click on a check box or a ring gives a value change and, at once, the commit of the same
/// click; a button gives the commit alone. Nothing else reaches CB_Debug between the two, and
/// no timer runs between them. @return true when this commit completes the value change that
/// was just acted on. Every event ends the wait for a commit.
bool completes_acted_change(int panel, int control, int event) {
    const bool completes = event == EVENT_COMMIT && g_debugPanel.changedPanel == panel &&
                           g_debugPanel.changedControl == control;
    g_debugPanel = {};
    return completes;
}

/// After acting on a value change, the commit that follows it is the same operator action.
void note_acted(int panel, int control, int event) {
    if (event == EVENT_VAL_CHANGED)
        g_debugPanel = {panel, control};
}

bool polling_suppressed() {
    return value_of(PANELDEBUG_DEBUG_NOREADS) != 0;
}

}  // namespace

void debug_panel_loaded() {
    run_refresh_timer(false);
}

int open_debug_panel(int /*panel*/, int /*control*/, int event, void* /*callbackData*/,
                     int /*eventData1*/, int /*eventData2*/) {
    if (event != EVENT_COMMIT)
        return 0;
    if (g_debugOutput.debugPanelOpen != 0) {
        // Already open: only brought to the front.
        DisplayPanel(g_panels.debug);
        return 0;
    }
    // Set first, so that the reports below reach the log.
    g_debugOutput.debugPanelOpen = 1;
    run_refresh_timer(true);
    DisplayPanel(g_panels.debug);
    SetPanelPos(g_panels.debug, kDebugPanelOpenTop, kDebugPanelOpenLeft);
    readDriverVer();
    DbugFormat("Start Time: %s\n", TimeStr());
    DbugOut();
    // A state the log told before it was open (or that it never saw) is told again now.
    if (g_supervisor.accessRefused != nullptr) {
        DbugFormat("%s\n", g_supervisor.accessRefused);
        DbugOut();
    }
    if (switch_silent()) {
        DbugFormat("Board check: %s\n", kSwitchSilentReason);
        DbugOut();
    }
    show_switch_boxes();
    return 0;
}

int quitDebug(int /*panel*/, int /*control*/, int event, void* /*callbackData*/, int /*eventData1*/,
              int /*eventData2*/) {
    if (event == EVENT_COMMIT) {
        HidePanel(g_panels.debug);
        g_debugOutput.debugPanelOpen = 0;
        run_refresh_timer(false);
    }
    return 0;
}

int CB_Debug(int panel, int control, int event, void* /*callbackData*/, int /*eventData1*/,
             int /*eventData2*/) {
    // Acting on both events of one click would drive the pin or write the switch twice.
    if (completes_acted_change(panel, control, event))
        return 0;
    if (event != EVENT_COMMIT && event != EVENT_VAL_CHANGED)
        return 0;
    if (control == PANELDEBUG_DEBUG_BUTTON)
        run_diagnostics();
    if (panel != g_panels.debug) {
        bugChk("Panel supposed to be Paneldebug but isn't\n");
        note_acted(panel, control, event);
        return 0;
    }
    switch (control) {
        case PANELDEBUG_PRBS_RESET:
            g_board.switchRegister = (g_board.switchRegister & ~1) | (value_of(control) & 1);
            writeSwitch(1);
            break;
        case PANELDEBUG_PRBS_CTR:
            g_board.switchRegister = (g_board.switchRegister & ~4) | ((value_of(control) << 2) & 4);
            writeSwitch(1);
            break;
        case PANELDEBUG_SCK:
            debugClk(value_of(control));
            break;
        case PANELDEBUG_SDO:
            debugSDO(value_of(control));
            break;
        case PANELDEBUG_SDI:
            debugDat(value_of(control));
            break;
        case PANELDEBUG_PULSE_PRBS_RESET:
            set_reset_box_and_write(0);
            Delay(kPulseLeadTime);
            set_reset_box_and_write(1);
            Delay(kPulseAssertTime);
            set_reset_box_and_write(0);
            break;
        case PANELDEBUG_CS_SW1:
            // The chip select is active low: a checked box drives the line low.
            writeFtBus(3, value_of(control) == 0 ? 1 : 0);
            break;
        case PANELDEBUG_SPI_MODE:
            g_bus.spiModeWord = static_cast<std::uint32_t>(value_of(control));
            break;
        default:
            break;
    }
    show_switch_boxes();
    // Noted last: the pulse above runs CB_Debug itself, which ends any earlier wait.
    note_acted(panel, control, event);
    return 0;
}

int CBTimer_DEBUG(int /*panel*/, int /*control*/, int /*event*/, void* /*callbackData*/,
                  int /*eventData1*/, int /*eventData2*/) {
    // A tick never falls between the two events of one click: no commit is awaited past it.
    g_debugPanel = {};
    if (g_debugOutput.debugPanelOpen == 0)
        return 0;
    // "NoPoll" stops every read of the bridge from the refresh; the rest still updates.
    const bool reads = !polling_suppressed();
    if (reads && g_supervisor.lastLinkState != 0) {
        const int levels = usbStat();
        SetCtrlVal(g_panels.debug, PANELDEBUG_SCK, levels & 1);
        SetCtrlVal(g_panels.debug, PANELDEBUG_SDI, (levels >> 2) & 1);
        SetCtrlVal(g_panels.debug, PANELDEBUG_SDO, (levels >> 1) & 1);
    }
    if (g_link.ftHandle == FT_NOT_OPEN || reads) {
        const std::uint16_t bus = g_link.ftHandle == FT_NOT_OPEN
                                      ? kAllLinesHigh
                                      : static_cast<std::uint16_t>(readFtBus());
        char bits[kBusBitsLength + 1];
        format_bus_bits(bus, bits);
        SetCtrlVal(g_panels.debug, PANELDEBUG_FTBUS, bits);
    }
    SetCtrlVal(g_panels.debug, PANELDEBUG_USB_HANDLE_A,
               static_cast<unsigned>(static_cast<std::uint32_t>(g_link.ftHandle)));
    // The supervisor's and the main panel's writes reach the boxes here.
    show_switch_boxes();
    return 0;
}
