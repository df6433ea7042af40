#include "app/supervisor.h"

#include "board/generator.h"
#include "bus/recovery.h"
#include "bus/setup.h"
#include "link/discovery.h"
#include "link/link_state.h"
#include "platform/rte/rte.h"
#include "ui/core/panel_handles.h"
#include "ui/debug_panel.h"
#include "ui/main_uir.h"

SupervisorState g_supervisor{};

namespace {

constexpr int kLinkLostBackground = VAL_LT_GRAY;
constexpr int kLinkUpBackground = VAL_WHITE;

void toggle_please_wait() {
    int visible = 0;
    GetCtrlAttribute(g_panels.main, PANELMAIN_T_PLEASE_WAIT, ATTR_VISIBLE, &visible);
    SetCtrlAttribute(g_panels.main, PANELMAIN_T_PLEASE_WAIT, ATTR_VISIBLE, visible == 0 ? 1 : 0);
}

void connect_board() {
    g_supervisor.pleaseWaitBlink = 0;
    SetCtrlVal(g_panels.main, PANELMAIN_USB_ALIVE, 1);
    SetCtrlAttribute(g_panels.main, PANELMAIN_T_PLEASE_WAIT, ATTR_VISIBLE, 0);
    SetCtrlVal(g_panels.main, PANELMAIN_SERIAL_NUMBER, g_link.serialNumber);
    // Grey marks a lost link; a fresh connect shows the field as normal again.
    SetCtrlAttribute(g_panels.main, PANELMAIN_SERIAL_NUMBER, ATTR_TEXT_BGCOLOR, kLinkUpBackground);
    maxPurge(g_link.ftHandle);
    init_SPI();
    InitializeConfig();
}

void mark_link_lost() {
    SetCtrlVal(g_panels.main, PANELMAIN_USB_ALIVE, 0);
    SetCtrlAttribute(g_panels.main, PANELMAIN_SERIAL_NUMBER, ATTR_TEXT_BGCOLOR,
                     kLinkLostBackground);
}

void advance_uptime_and_heartbeat() {
    ++g_supervisor.tickCounter;
    SetCtrlVal(g_panels.debug, PANELDEBUG_UPTIME,
               static_cast<unsigned>(g_supervisor.tickCounter >> 1));
    int heartbeat = 0;
    GetCtrlVal(g_panels.debug, PANELDEBUG_HEARTBEAT_LED, &heartbeat);
    SetCtrlVal(g_panels.debug, PANELDEBUG_HEARTBEAT_LED, heartbeat == 0 ? 1 : 0);
}

}  // namespace

int CB_Timer(int /*panel*/, int /*control*/, int /*event*/, void* /*callbackData*/,
             int /*eventData1*/, int /*eventData2*/) {
    if (g_link.shuttingDown != 0)
        return 0;
    if (g_supervisor.pleaseWaitBlink != 0)
        toggle_please_wait();

    const int alive = usb_aliveQ();
    // A board pulled and plugged in again between two passes is listed again while the
    // handle held from before no longer answers: that is a loss and a new connect, not a
    // link that stayed up.
    if (alive != 0 && g_link.lastLinkState != 0 && g_link.answeredByHandle == 0) {
        mark_link_lost();
        g_link.lastLinkState = 0;
    }
    if (alive != g_link.lastLinkState) {
        g_link.lastLinkState = alive;
        if (alive != 0) {
            if (init_usb() == 1) {
                connect_board();
            } else {
                // Not connected after all: the next pass tries again.
                g_link.lastLinkState = 0;
                SetCtrlVal(g_panels.main, PANELMAIN_USB_ALIVE, 0);
            }
        } else {
            mark_link_lost();
        }
    }
    // The refresh itself honours "NoPoll"; uptime and heartbeat move either way.
    if (alive != 0)
        CBTimer_DEBUG(g_panels.debug, PANELDEBUG_TIMER_DEBUG, EVENT_TIMER_TICK, nullptr, 0, 0);

    advance_uptime_and_heartbeat();
    return 0;
}
