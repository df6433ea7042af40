#include "app/supervisor.h"

#include <chrono>
#include <cstdio>
#include <limits>

#include "board/board_state.h"
#include "board/generator.h"
#include "board/switch_presence.h"
#include "board/switch_write_back.h"
#include "bus/recovery.h"
#include "bus/setup.h"
#include "link/board_health.h"
#include "link/discovery.h"
#include "link/link_state.h"
#include "link/supervisor_state.h"
#include "platform/clock/clock.h"
#include "platform/rte/locate.h"
#include "platform/rte/rte.h"
#include "report/report.h"
#include "ui/core/link_indicator.h"
#include "ui/core/panel_handles.h"
#include "ui/debug_panel.h"
#include "ui/main_uir.h"

namespace {

/// While the board is shown as good its switch is checked at least this often.
constexpr veld::Duration kSwitchCheckPeriod = std::chrono::seconds(2);
/// A pass whose check is this near the period's end checks now: the one after would be late.
constexpr veld::Duration kSwitchCheckEarly = std::chrono::milliseconds(250);
/// A switch that lost its register is written back and checked again at most this often in
/// one pass; one that loses it again waits for the next pass.
constexpr int kWriteBacksPerPass = 2;

/// When the pass under way began: a check's time is its pass's, so that passes 0.5 s apart
/// check every fourth one whatever the frames before the check took.
veld::Duration g_passStart{};
/// The last confirm_switch() wrote the switch back (and its mark turned the LED off).
bool g_wroteBack = false;

void toggle_please_wait() {
    int visible = 0;
    GetCtrlAttribute(g_panels.main, PANELMAIN_T_PLEASE_WAIT, ATTR_VISIBLE, &visible);
    SetCtrlAttribute(g_panels.main, PANELMAIN_T_PLEASE_WAIT, ATTR_VISIBLE, visible == 0 ? 1 : 0);
}

void end_access_problem();

/// The switch lost its register (its supply went and came back, or something clocked it): the
/// check's frame latched the byte last written again, but the generator may not run what that
/// byte selects, since it never saw the byte arrive. Written back with the reset pulse, as
/// for a lost frame. @return true when the write-back went out whole.
bool write_back_lost_register(const PresenceCheck& check) {
    DbugFormat("Board check: the switch held %02x, not the %02x written; it lost its register.\n",
               static_cast<unsigned>(check.heldBefore), static_cast<unsigned>(check.written));
    DbugOut();
    mark_board_unconfigured("The board's switch lost what was written to it.");
    g_board.edgeInDoubt = 1;
    return write_switch_back();
}

/// The presence check and what follows from it. A silent switch is marked (the LED goes off
/// with the reason) and told once; a switch that lost its register is written back and
/// checked again; a check the bridge failed changes nothing (the link's own checks see to
/// the bridge) and is made again on the next pass.
/// @return true when the switch answered holding what was written.
bool confirm_switch() {
    g_wroteBack = false;
    for (int writeBacks = 0;; ++writeBacks) {
        const PresenceCheck check = check_switch_presence();
        switch (check.answer) {
            case SwitchAnswer::BridgeFailed:
                return false;
            case SwitchAnswer::Silent:
                if (!switch_silent()) {
                    DbugFormat("Board check: read back %02x %02x. %s\n",
                               static_cast<unsigned>(check.heldBefore),
                               static_cast<unsigned>(check.shiftedThrough), kSwitchSilentReason);
                    DbugOut();
                }
                mark_switch_silent(kSwitchSilentReason);
                g_supervisor.lastSwitchCheck = g_passStart;
                return false;
            case SwitchAnswer::Holds:
                g_supervisor.lastSwitchCheck = g_passStart;
                return board_configured();
            case SwitchAnswer::LostRegister:
                g_supervisor.lastSwitchCheck = g_passStart;
                if (writeBacks >= kWriteBacksPerPass)
                    return false;
                g_wroteBack = true;
                if (!write_back_lost_register(check))
                    return false;
                break;
        }
    }
}

bool switch_check_due() {
    return veld::clock().now() - g_supervisor.lastSwitchCheck >=
           kSwitchCheckPeriod - kSwitchCheckEarly;
}

void connect_board() {
    end_access_problem();
    g_supervisor.pleaseWaitBlink = 0;
    begin_board_configuration();
    SetCtrlAttribute(g_panels.main, PANELMAIN_T_PLEASE_WAIT, ATTR_VISIBLE, 0);
    SetCtrlVal(g_panels.main, PANELMAIN_SERIAL_NUMBER, g_link.serialNumber);
    maxPurge(g_link.ftHandle);
    init_SPI();
    InitializeConfig();
    // The LED comes on once the switch has answered; a check the bridge failed is made again
    // on the next pass.
    if (board_configured() && confirm_switch())
        show_link_good();
}

/// Purges the bridge, sets it up and checks that its engine parses in step with the host: a
/// cut command may have left it reading the host's bytes as the rest of one. Sends nothing to
/// the switch. @return true when the engine is in step.
bool resync_engine() {
    maxPurge(g_link.ftHandle);
    init_SPI();
    return mpsse_in_step();
}

/// The bridge was opened again since the board's configuration (its power may have gone):
/// the connect's steps once more, with the engine found in step before the configuration,
/// whose bytes it could otherwise take as anything.
void reconfigure_board() {
    SetCtrlVal(g_panels.main, PANELMAIN_SERIAL_NUMBER, g_link.serialNumber);
    if (!resync_engine())
        return;
    begin_board_configuration();
    InitializeConfig();
    if (board_configured() && confirm_switch())
        show_link_good();
}

/// The switch did not answer at the last check: checked again, and once it answers (its supply
/// back, the cable plugged, the SPI mode put right) the board is configured as at connect,
/// since nothing is known of what it went through meanwhile.
void retry_silent_switch() {
    if (mpsse_may_be_out_of_step() && !resync_engine())
        return;
    const PresenceCheck check = check_switch_presence();
    if (check.answer != SwitchAnswer::Holds && check.answer != SwitchAnswer::LostRegister)
        return;
    mark_switch_answered();
    DbugFormat("Board check: the board's switch answers again; the board is configured anew.\n");
    DbugOut();
    reconfigure_board();
}

/// The link is up and the bridge the same, but something may have changed the switch or left
/// the engine out of step. The engine is found in step first; then a switch in doubt is
/// written back as the program last wrote it (write_switch_back), the debug panel's overrides
/// included. An engine that was only suspected costs no switch write and no reset.
void tend_board() {
    if (bridge_opened_since_configuration()) {
        reconfigure_board();
        return;
    }
    if (switch_silent()) {
        retry_silent_switch();
        return;
    }
    // The purge's recovery may open the bridge again: the configuration then takes over.
    if (!resync_engine() || bridge_opened_since_configuration())
        return;
    if (!board_configured() && write_switch_back() && confirm_switch())
        show_link_good();
}

bool board_needs_tending() {
    return !board_configured() || bridge_opened_since_configuration() ||
           mpsse_may_be_out_of_step() || switch_silent();
}

// A board listed but refused to the user: on Linux its device node lacks the udev rule that
// opens it to the user. Told once per plug on the standard output and in the debug log, since
// the supervisor retries on every pass; the main window shows it while it lasts, and the debug
// log once more whenever the debug panel is opened meanwhile. The advice fits the program: an
// installed one came with the rule, which takes effect at the next plug (and opens the board
// to the group plugdev in a remote session); one run where it was built needs the rule
// installed from the sources.
constexpr const char* kAccessProblem =
    "The VELD_5170-EV board is attached, but this user may not open its USB device. Install "
    "the udev rule res/udev/70-veld5170.rules (see res/udev/README.md), then unplug the "
    "board and plug it in again.";
constexpr const char* kAccessProblemInstalled =
    "The VELD_5170-EV board is attached, but this user may not open its USB device. Unplug "
    "the board and plug it in again. In a remote session (xrdp, VNC), join the group plugdev "
    "and log in again. See man veld5170.";

void show_access_problem() {
    const char* advice = veld::rte::runs_installed() ? kAccessProblemInstalled : kAccessProblem;
    g_supervisor.accessRefused = advice;
    show_no_access(advice);
    if (g_supervisor.accessProblemTold != 0)
        return;
    g_supervisor.accessProblemTold = 1;
    std::printf("%s\n", advice);
    std::fflush(stdout);
    DbugFormat("%s\n", advice);
    DbugOut();
}

/// The board is no longer refused (opened, or gone): the status line is as before the refusal.
void end_access_problem() {
    if (g_supervisor.accessRefused == nullptr)
        return;
    g_supervisor.accessRefused = nullptr;
    end_no_access();
}

void mark_link_lost() {
    mark_board_unconfigured("The board is not attached.");
    show_link_not_good("The board is not attached.");
}

/// Seconds since main began, to the nearest second, from the clock: passes come late after any
/// long callback (a late tick is coalesced), so counting them would fall behind for good.
/// On the 0.5 s rhythm this reads 0 at the first pass and 1 at the second and third.
unsigned uptime_seconds() {
    using std::chrono::seconds;
    const veld::Duration elapsed = veld::clock().now() - g_supervisor.startTime;
    if (elapsed <= veld::Duration::zero())
        return 0;
    const auto whole =
        std::chrono::floor<seconds>(elapsed + std::chrono::milliseconds(500)).count();
    constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
    return whole >= kMax ? kMax : static_cast<unsigned>(whole);
}

void advance_uptime_and_heartbeat() {
    ++g_supervisor.tickCounter;
    SetCtrlVal(g_panels.debug, PANELDEBUG_UPTIME, uptime_seconds());
    int heartbeat = 0;
    GetCtrlVal(g_panels.debug, PANELDEBUG_HEARTBEAT_LED, &heartbeat);
    SetCtrlVal(g_panels.debug, PANELDEBUG_HEARTBEAT_LED, heartbeat == 0 ? 1 : 0);
}

/// What a pass does about the link, decided from the last link state and the probe before
/// anything is done. The rows of the link-state table, plus the supervisor's own care of a
/// board that stays attached.
enum class LinkStep {
    None,       ///< no board, and none before; or a board that needs nothing
    Connect,    ///< a board has come: open, purge, set up, configure
    Lose,       ///< the board has gone
    Replugged,  ///< pulled and plugged in between two passes: a loss, then a connect
    Tend,       ///< the same board, but the switch or the engine is in doubt
    Check,      ///< the same board, shown as good: time to see that its switch still answers
};

LinkStep decide(const LinkProbe& probe) {
    const bool alive = probe.alive();
    const bool wasAlive = g_supervisor.lastLinkState != 0;
    // A board listed again while the bridge we hold no longer answers and is no longer listed
    // as ours is a new plug. A status query that failed on a bridge still listed as ours
    // changes nothing; the next pass asks again.
    if (alive && wasAlive && probe.held_bridge_gone())
        return LinkStep::Replugged;
    if (alive != wasAlive)
        return alive ? LinkStep::Connect : LinkStep::Lose;
    if (alive && board_needs_tending())
        return LinkStep::Tend;
    if (alive && switch_check_due())
        return LinkStep::Check;
    return LinkStep::None;
}

void connect() {
    g_supervisor.lastLinkState = 1;
    switch (open_board()) {
        case OpenOutcome::Opened:
            connect_board();
            break;
        case OpenOutcome::Refused:
            // Not connected after all: the next pass tries again.
            g_supervisor.lastLinkState = 0;
            show_access_problem();
            break;
        case OpenOutcome::NotFound:
        case OpenOutcome::Failed:
            g_supervisor.lastLinkState = 0;
            show_link_not_good("The board is attached but its bridge could not be opened.");
            break;
    }
}

void lose() {
    g_supervisor.lastLinkState = 0;
    mark_link_lost();
}

/// A refused open is told once per plug: a board gone from the list too is told about again.
void forget_told_refusal(const LinkProbe& probe) {
    if (!probe.alive() && g_supervisor.accessProblemTold != 0) {
        g_supervisor.accessProblemTold = 0;
        end_access_problem();
        show_link_not_good(nullptr);
    }
}

}  // namespace

int CB_Timer(int /*panel*/, int /*control*/, int /*event*/, void* /*callbackData*/,
             int /*eventData1*/, int /*eventData2*/) {
    // Once the exit sequence has begun, a pass touches nothing.
    if (g_supervisor.shuttingDown != 0)
        return 0;
    g_passStart = veld::clock().now();
    // While the board is refused, the status line says so, steadily.
    if (g_supervisor.pleaseWaitBlink != 0 && g_supervisor.accessRefused == nullptr)
        toggle_please_wait();

    const LinkProbe probe = probe_link();
    forget_told_refusal(probe);
    switch (decide(probe)) {
        case LinkStep::None:
            break;
        case LinkStep::Connect:
            connect();
            break;
        case LinkStep::Lose:
            lose();
            break;
        case LinkStep::Replugged:
            lose();
            connect();
            break;
        case LinkStep::Tend:
            tend_board();
            break;
        case LinkStep::Check:
            // A switch that lost its register is put back here (its mark turned the LED off);
            // one that went silent turns the LED off. A board that held what was written is
            // shown as it was: nothing is painted at rest.
            if (confirm_switch() && g_wroteBack)
                show_link_good();
            break;
    }
    // The refresh itself honours "NoPoll"; uptime and heartbeat move either way.
    if (probe.alive())
        CBTimer_DEBUG(g_panels.debug, PANELDEBUG_TIMER_DEBUG, EVENT_TIMER_TICK, nullptr, 0, 0);

    advance_uptime_and_heartbeat();
    return 0;
}
