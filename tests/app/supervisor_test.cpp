// The connection supervisor: blinking, connect, loss, reconnect, uptime and heartbeat.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/supervisor.h"
#include "link/link_state.h"
#include "link/supervisor_state.h"
#include "platform/rte/headless.h"
#include "platform/rte/rte.h"
#include "tests/app/program_scenario.h"
#include "tests/app/scenario_probes.h"
#include "ui/core/panel_handles.h"
#include "ui/main_uir.h"

namespace veld::test {
namespace {

namespace hl = veld::rte::headless;

// Reads a control's value as unsigned; a failing read (a negative return) fails the test through
// EXPECT_GE and leaves 0 as the result.
unsigned ctrl_unsigned(int panel, int control) {
    unsigned value = 0;
    EXPECT_GE(GetCtrlVal(panel, control, &value), 0);
    return value;
}
// Reads an integer attribute; -1 is returned when the read fails, so a failed read can never match
// any real colour or visibility flag.
int attr_int(int panel, int control, int attribute) {
    int value = -1;
    EXPECT_GE(GetCtrlAttribute(panel, control, attribute, &value), 0);
    return value;
}

// One look at the indicators after a pass: the main window's status-line visibility and USB LED,
// and the debug panel's uptime and heartbeat LED.
struct Sample {
    int pleaseWaitVisible;
    int usbAlive;
    unsigned uptime;
    int heartbeat;
};

class Supervisor : public ProgramScenario {
  protected:
    // Samples the indicators just after each pass: the direct pass at 0 s (configuration
    // included) and the timer's passes at 0.5 s, 1.0 s, ...
    void sample_passes(int passes, std::vector<Sample>* out) {
        // Each look falls 0.05 s before the next pass, so it sees the state the previous pass
        // left; for five passes that is 0.45, 0.95, 1.45, 1.95 and 2.45 s.
        for (int i = 0; i < passes; ++i) {
            // The lambda keeps only the pointer, so the caller's vector must live until the
            // program run ends, as it does in each test below.
            at(0.45 + 0.5 * i, [out] {
                out->push_back({attr_int(g_panels.main, PANELMAIN_T_PLEASE_WAIT, ATTR_VISIBLE),
                                ctrl_int(g_panels.main, PANELMAIN_USB_ALIVE),
                                ctrl_unsigned(g_panels.debug, PANELDEBUG_UPTIME),
                                ctrl_int(g_panels.debug, PANELDEBUG_HEARTBEAT_LED)});
            });
        }
    }
};

// Unplugged before the start, so the direct pass at 0 s and every timer pass find no board.
TEST_F(Supervisor, BoardAbsentBlinksAndKeepsUptimeAndHeartbeatMoving) {
    bench().unplug(board_bridge());
    std::vector<Sample> samples;
    sample_passes(5, &samples);
    EXPECT_EQ(run_program_until(2.6), 0);
    ASSERT_EQ(samples.size(), 5u);
    // Uptime rises by one every second look, i.e. every two passes, starting from 0 after the
    // direct pass.
    const unsigned uptimes[] = {0, 1, 1, 2, 2};
    for (std::size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        // The status line alternates from hidden after the direct pass, and the heartbeat LED runs
        // in the opposite phase, so both show the passes keep going with no board.
        EXPECT_EQ(samples[i].pleaseWaitVisible, i % 2 == 0 ? 0 : 1)
            << "shown at load, toggled by every pass";
        EXPECT_EQ(samples[i].usbAlive, 0);
        EXPECT_EQ(samples[i].uptime, uptimes[i]);
        EXPECT_EQ(samples[i].heartbeat, i % 2 == 0 ? 1 : 0);
    }
    // No board means no configuration reaches the switch at all.
    EXPECT_TRUE(switch_writes().empty());
}

// The settings file selects DATA_SELECT 1, which the connect must restore as PRBS15.
TEST_F(Supervisor, BoardPresentIsConfiguredBeforeTheEventLoopWithTheRestoredPattern) {
    write_settings("VELD_5170-EV_ConfigData V1.0.0\nDATA_SELECT 1\n");
    std::vector<std::uint8_t> writesBeforeFirstTick;
    char serial[32] = {};
    // 0.4 s is before the first timer pass at 0.5 s, so whatever is seen here came from the direct
    // pass before the event loop.
    at(0.4, [&] {
        writesBeforeFirstTick = switch_writes();
        GetCtrlVal(g_panels.main, PANELMAIN_SERIAL_NUMBER, serial, sizeof serial);
        EXPECT_EQ(ctrl_int(g_panels.main, PANELMAIN_USB_ALIVE), 1);
        EXPECT_EQ(attr_int(g_panels.main, PANELMAIN_T_PLEASE_WAIT, ATTR_VISIBLE), 0);
    });
    EXPECT_EQ(run_program_until(3.0), 0);
    EXPECT_TRUE(popup_lines().empty());
    // The seven switch writes of a connect with PRBS15; compared with the default sequence further
    // down, the fourth, fifth and seventh bytes carry 0x04 instead of 0x00.
    EXPECT_EQ(writesBeforeFirstTick,
              (std::vector<std::uint8_t>{0x01, 0x01, 0x00, 0x04, 0x04, 0x05, 0x04}));
    EXPECT_STREQ(serial, "TV5");
    const auto* generator = bench().generator(board_bridge());
    ASSERT_NE(generator, nullptr);
    EXPECT_TRUE(generator->running());
    EXPECT_EQ(generator->pattern(), sim::Pattern::Prbs15);
}

// Timeline: running at 1.1 s, unplugged then, looked at and the pattern changed at 1.9 s,
// replugged at 3.1 s, looked at again at 4.2 s.
TEST_F(Supervisor, UnplugGreysTheSerialAndReplugReconnectsWithTheCurrentPattern) {
    int ledAfterUnplug = -1;
    int greyAfterUnplug = -1;
    int blinkAfterUnplug = -1;
    std::size_t writesAtReplug = 0;
    at(1.1, [] { bench().unplug(board_bridge()); });
    at(1.9, [&] {
        ledAfterUnplug = ctrl_int(g_panels.main, PANELMAIN_USB_ALIVE);
        greyAfterUnplug = attr_int(g_panels.main, PANELMAIN_SERIAL_NUMBER, ATTR_TEXT_BGCOLOR);
        blinkAfterUnplug = attr_int(g_panels.main, PANELMAIN_T_PLEASE_WAIT, ATTR_VISIBLE);
        // The operator picks PRBS15 while the board is away; the commands still run.
        ASSERT_EQ(hl::choose(g_panels.main, PANELMAIN_DATA_SELECT, 1), UIENoError);
    });
    // Passes at 2.0, 2.5 and 3.0 s ran with no board; the status line must not have gone back to
    // blinking, which only happens before a first connect.
    at(3.1, [&] {
        EXPECT_EQ(attr_int(g_panels.main, PANELMAIN_T_PLEASE_WAIT, ATTR_VISIBLE), 0)
            << "no blinking after a loss";
        // The write count just before the plug marks where the reconnect's writes begin.
        writesAtReplug = switch_writes().size();
        bench().plug(board_bridge());
    });
    int ledAfterReplug = -1;
    int backgroundAfterReplug = -1;
    at(4.2, [&] {
        ledAfterReplug = ctrl_int(g_panels.main, PANELMAIN_USB_ALIVE);
        backgroundAfterReplug = attr_int(g_panels.main, PANELMAIN_SERIAL_NUMBER, ATTR_TEXT_BGCOLOR);
    });
    EXPECT_EQ(run_program_until(4.5), 0);
    EXPECT_EQ(ledAfterUnplug, 0);
    // 0xC0C0C0 is the grey the serial field gets while the link is lost.
    EXPECT_EQ(greyAfterUnplug, 0xC0C0C0);
    EXPECT_EQ(blinkAfterUnplug, 0);
    EXPECT_EQ(ledAfterReplug, 1);
    EXPECT_EQ(backgroundAfterReplug, VAL_WHITE)
        << "a fresh connect no longer shows the link as lost";
    const std::vector<std::uint8_t> all = switch_writes();
    // Exactly one connect's worth of writes follows the plug, and it carries the PRBS15 bytes
    // chosen while the board was away.
    ASSERT_EQ(all.size(), writesAtReplug + 7);
    EXPECT_EQ(std::vector<std::uint8_t>(all.end() - 7, all.end()),
              (std::vector<std::uint8_t>{0x01, 0x01, 0x00, 0x04, 0x04, 0x05, 0x04}));
    const auto* generator = bench().generator(board_bridge());
    ASSERT_NE(generator, nullptr);
    EXPECT_TRUE(generator->running());
    EXPECT_FALSE(generator->in_reset());
    EXPECT_EQ(generator->pattern(), sim::Pattern::Prbs15);
}

// The replug happens between the passes at 1.0 and 1.5 s, so no pass ever sees the board missing
// from the listing.
TEST_F(Supervisor, ReplugBetweenTwoPassesReconnects) {
    std::size_t writesBefore = 0;
    at(1.1, [&] {
        writesBefore = switch_writes().size();
        // Out and in again before the next pass: the board is listed at every probe.
        bench().replug(board_bridge());
    });
    int led = -1;
    int background = -1;
    at(1.7, [&] {
        led = ctrl_int(g_panels.main, PANELMAIN_USB_ALIVE);
        background = attr_int(g_panels.main, PANELMAIN_SERIAL_NUMBER, ATTR_TEXT_BGCOLOR);
    });
    EXPECT_EQ(run_program_until(2.0), 0);
    const std::vector<std::uint8_t> all = switch_writes();
    // Seven new writes show the supervisor still configured the board again although it never saw
    // it absent.
    ASSERT_EQ(all.size(), writesBefore + 7) << "the replugged board is configured again";
    EXPECT_EQ(std::vector<std::uint8_t>(all.end() - 7, all.end()),
              (std::vector<std::uint8_t>{0x01, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00}));
    EXPECT_EQ(led, 1);
    EXPECT_EQ(background, VAL_WHITE);
    const auto* generator = bench().generator(board_bridge());
    ASSERT_NE(generator, nullptr);
    EXPECT_TRUE(generator->running());
    EXPECT_FALSE(generator->in_reset());
}

TEST_F(Supervisor, OpenFailingWhileListedIsRetriedOnEveryPass) {
    // On the USB door the open's claim of the interface fails: a listing opens the device too,
    // to read its strings, but only an open claims it.
    sim::FaultRule openFails;
    // A rule with times 0 stays armed on every call, unlike a count of 1 that fires once.
    openFails.op = "FT_Open";
    openFails.status = FT_DEVICE_NOT_OPENED;
    openFails.times = 0;
    bench().faults().add(openFails);
    std::vector<Sample> samples;
    sample_passes(3, &samples);
    EXPECT_EQ(run_program_until(1.6), 0);
    std::size_t opens = 0;
    for (const auto& e : bench().traffic().entries())
        opens += door_bridge_op(e) == "FT_Open" ? 1 : 0;
    // Running to 1.6 s gives the direct pass at 0 s and timer passes at 0.5, 1.0 and 1.5 s, four
    // opens in all.
    EXPECT_EQ(opens, 4u) << "the direct pass and three timer passes each try";
    for (const Sample& s : samples)
        EXPECT_EQ(s.usbAlive, 0);
    // Neither the supervisor's remembered state nor the link's handle keeps anything from the
    // failed opens.
    EXPECT_EQ(g_supervisor.lastLinkState, 0);
    EXPECT_EQ(g_link.ftHandle, FT_NOT_OPEN) << "no handle is kept from a failed open";
    EXPECT_TRUE(switch_writes().empty());
}

TEST_F(Supervisor, ConnectPurgesThenSetsUpTheMpsseEngineThenConfigures) {
    EXPECT_EQ(run_program_until(0.4), 0);
    const auto& entries = bench().traffic().entries();
    // Finds the first matching entry at or after from; a miss returns entries.size(), so an absent
    // step orders after everything and the EXPECT_LT checks below fail.
    const auto first_from = [&](std::size_t from, auto match) {
        for (std::size_t i = from; i < entries.size(); ++i) {
            if (match(entries[i]))
                return i;
        }
        return entries.size();
    };
    const auto op_is = [](const char* op) {
        return [op](const sim::TrafficEntry& e) { return door_bridge_op(e) == op; };
    };
    const std::size_t open = first_from(0, op_is("FT_Open"));
    // The purge: a reset of the bridge, then its two purges.
    const std::size_t purge = first_from(open, op_is("FT_Purge"));
    // The MPSSE set-up: the USB parameters, the bit modes, the twelve-byte block.
    const std::size_t mpsseMode = first_from(open, [](const sim::TrafficEntry& e) {
        return door_bridge_op(e) == "FT_SetBitMode" && door_bit_mode(e) == FT_BITMODE_MPSSE;
    });
    const std::size_t block = first_from(open, [](const sim::TrafficEntry& e) {
        return door_bridge_op(e) == "FT_Write" && e.data.size() == 12;
    });
    // The configuration: the first switch write.
    const auto writes = switch_write_calls();
    ASSERT_FALSE(writes.empty());
    // The configuration is located by the sequence number of the first switch write, which ties
    // the switch-write list to the raw traffic.
    const std::size_t config =
        first_from(open, [&](const sim::TrafficEntry& e) { return e.seq == writes.front().seq; });
    // Checked first, since every other index is searched from open.
    ASSERT_LT(open, entries.size());
    EXPECT_LT(open, purge);
    // Only a door that records FT_SetUSBParameters can check where that call falls; otherwise the
    // MPSSE bit mode is the first set-up step to compare with the purge.
    if (door_sees("FT_SetUSBParameters")) {
        const std::size_t setup = first_from(open, op_is("FT_SetUSBParameters"));
        EXPECT_LT(purge, setup) << "purged before the set-up";
        EXPECT_LT(setup, mpsseMode);
    } else {
        // The USB parameters reach no further than libftdi1: the bit modes open the set-up.
        EXPECT_LT(purge, mpsseMode) << "purged before the set-up";
    }
    EXPECT_LT(mpsseMode, block);
    EXPECT_LT(block, config) << "set up before the configuration";
    EXPECT_LT(config, entries.size());
}

TEST_F(Supervisor, EveryPassWithTheLinkAliveRefreshesTheOpenDebugPanel) {
    std::size_t levelReadsAlive = 0;
    std::size_t levelReadsDead = 0;
    const auto level_reads = [] {
        std::size_t n = 0;
        for (const auto& e : bench().traffic().entries())
            n += door_bridge_op(e) == "FT_GetBitMode" ? 1 : 0;
        return n;
    };
    at(0.9, [] {
        // F9 opens the debug panel; press_key returns 1 when the key was handled.
        ASSERT_EQ(hl::press_key(g_panels.main, "F9"), 1);
        // Only the supervisor refreshes from here on: the panel's own timer stands still.
        ASSERT_EQ(SetCtrlAttribute(g_panels.debug, PANELDEBUG_TIMER_DEBUG, ATTR_ENABLED, 0),
                  UIENoError);
    });
    std::size_t before = 0;
    // The window from 1.1 to 3.1 s holds the passes at 1.5, 2.0, 2.5 and 3.0 s.
    at(1.1, [&] { before = level_reads(); });
    at(3.1, [&] {
        levelReadsAlive = level_reads() - before;
        // After the unplug at 3.1 s, the window from 3.7 to 5.7 s holds passes at 4.0, 4.5, 5.0
        // and 5.5 s, none of which may read the level.
        bench().unplug(board_bridge());
    });
    at(3.7, [&] { before = level_reads(); });
    at(5.7, [&] { levelReadsDead = level_reads() - before; });
    EXPECT_EQ(run_program_until(5.8), 0);
    EXPECT_EQ(levelReadsAlive, 4u) << "one level read by each of the passes at 1.5, 2, 2.5, 3 s";
    EXPECT_EQ(levelReadsDead, 0u) << "no refresh from a pass that finds no link";
}

TEST_F(Supervisor, NoPassRunsOnceShutdownHasBegun) {
    std::size_t callsAtExit = 0;
    at(1.0, [&] {
        // Shutdown begins here; the traffic counted right after leave() already includes whatever
        // leave() itself did.
        leave();
        callsAtExit = bench().traffic().entries().size();
        const unsigned uptime = ctrl_unsigned(g_panels.debug, PANELDEBUG_UPTIME);
        const int heartbeat = ctrl_int(g_panels.debug, PANELDEBUG_HEARTBEAT_LED);
        // The timer callback is called directly to prove a pass that arrives after shutdown began
        // changes neither the uptime nor the heartbeat.
        CB_Timer(g_panels.main, PANELMAIN_TIMER, EVENT_TIMER_TICK, nullptr, 0, 0);
        EXPECT_EQ(ctrl_unsigned(g_panels.debug, PANELDEBUG_UPTIME), uptime);
        EXPECT_EQ(ctrl_int(g_panels.debug, PANELDEBUG_HEARTBEAT_LED), heartbeat);
    });
    EXPECT_EQ(run_program(), 0);
    // The final traffic count equals the count taken at leave(), so nothing touched the bridge
    // afterwards.
    EXPECT_EQ(bench().traffic().entries().size(), callsAtExit) << "no probe after the exit began";
}

}  // namespace
}  // namespace veld::test

namespace veld::test {
namespace {

// Reads the USB LED's tooltip into a 300-byte buffer; a failed read fails the test and returns an
// empty string.
std::string usb_led_tooltip() {
    char text[300] = {};
    EXPECT_GE(
        GetCtrlAttribute(g_panels.main, PANELMAIN_USB_ALIVE, ATTR_TOOLTIP_TEXT, text, sizeof text),
        0);
    return text;
}

// The same read for the status line's tooltip, which carries the advice while access is refused.
std::string status_tooltip() {
    char text[300] = {};
    EXPECT_GE(GetCtrlAttribute(g_panels.main, PANELMAIN_T_PLEASE_WAIT, ATTR_TOOLTIP_TEXT, text,
                               sizeof text),
              0);
    return text;
}

TEST_F(Supervisor, ABoardTheUserMayNotOpenIsExplainedOncePerPlug) {
    if (!door_tells_refused_access())
        GTEST_SKIP() << "this door's driver gives a refused open as a bridge held elsewhere";
    const std::string rule = "res/udev/70-veld5170.rules";
    // The board stays listed but its open is refused until access is granted at 3.2 s.
    bench().set_no_access(board_bridge(), true);
    door_publish_device_names();
    const std::string normalTooltip = "USB is connected and communicating when green";
    std::string tooltipWhileRefused;
    std::string tooltipAfterUnplug;
    // The main window's status line: "No access" in place of the blinking "Init USB ...",
    // steady on every pass of the refusal, its tooltip the advice.
    std::vector<std::string> statusWhileRefused;
    std::vector<int> shownWhileRefused;
    // Four looks spread over three passes check the "No access" text stays shown and steady rather
    // than blinking.
    for (const double t : {0.05, 0.45, 0.95, 1.45})
        at(t, [&] {
            statusWhileRefused.push_back(hl::value_text(g_panels.main, PANELMAIN_T_PLEASE_WAIT));
            shownWhileRefused.push_back(
                attr_int(g_panels.main, PANELMAIN_T_PLEASE_WAIT, ATTR_VISIBLE));
        });
    std::string statusTooltip;
    // The status tooltip is read before the debug panel opens, so its advice must already be in
    // place.
    at(0.1, [&] {
        statusTooltip = status_tooltip();
        // Opened after the refusal was told: the log tells the state all the same.
        ASSERT_EQ(hl::press_key(g_panels.main, "F9"), 1);
    });
    at(1.7, [&] {
        tooltipWhileRefused = usb_led_tooltip();
        // Unplugged at 1.7 s while still refused, before any connect ever succeeded.
        bench().unplug(board_bridge());
    });
    // Unplugged before the board was ever connected: "Init USB ..." blinks again.
    std::vector<int> shownAfterUnplug;
    std::string statusAfterUnplug;
    // Two looks half a second apart fall after different passes, so a blinking line shows
    // different visibility in each.
    for (const double t : {2.05, 2.55})
        at(t, [&] {
            statusAfterUnplug = hl::value_text(g_panels.main, PANELMAIN_T_PLEASE_WAIT);
            shownAfterUnplug.push_back(
                attr_int(g_panels.main, PANELMAIN_T_PLEASE_WAIT, ATTR_VISIBLE));
        });
    at(2.7, [&] {
        tooltipAfterUnplug = usb_led_tooltip();
        // Second plug without access: the refusal is reported once more, giving two reports in
        // all.
        bench().plug(board_bridge());  // plugged again, still without the rule: told again
    });
    at(3.2, [] {
        bench().set_no_access(board_bridge(), false);  // the rule installed, then a replug
        bench().replug(board_bridge());
    });
    std::string tooltipConnected;
    int ledConnected = -1;
    std::string log;
    std::string statusConnected;
    int statusShownConnected = -1;
    at(3.8, [&] {
        tooltipConnected = usb_led_tooltip();
        ledConnected = ctrl_int(g_panels.main, PANELMAIN_USB_ALIVE);
        log = hl::value_text(g_panels.debug, PANELDEBUG_DEBUG_MESSAGES);
        statusConnected = hl::value_text(g_panels.main, PANELMAIN_T_PLEASE_WAIT);
        statusShownConnected = attr_int(g_panels.main, PANELMAIN_T_PLEASE_WAIT, ATTR_VISIBLE);
    });
    int status = -1;
    // Standard output is captured for the whole run so the reports of the rule's path can be
    // counted.
    const std::string out = capture_stdout([&] { status = run_program_until(3.9); });
    EXPECT_EQ(status, 0);
    // Two reports, one per refused plug; the refusal lasting over several passes adds none.
    EXPECT_EQ(count_of(out, rule), 2u) << out;
    // The first plug was told before the debug panel opened, which told the state on opening;
    // the second plug reached the open log.
    EXPECT_EQ(count_of(log, rule), 2u) << log;
    EXPECT_EQ(statusWhileRefused, std::vector<std::string>(4, "No access"));
    EXPECT_EQ(shownWhileRefused, std::vector<int>(4, 1));
    EXPECT_NE(statusTooltip.find(rule), std::string::npos) << statusTooltip;
    EXPECT_EQ(statusAfterUnplug, "Init USB ...");
    ASSERT_EQ(shownAfterUnplug.size(), 2u);
    EXPECT_NE(shownAfterUnplug[0], shownAfterUnplug[1]) << "blinking again";
    EXPECT_EQ(statusConnected, "Init USB ...");
    EXPECT_EQ(statusShownConnected, 0);
    EXPECT_NE(tooltipWhileRefused.find(rule), std::string::npos) << tooltipWhileRefused;
    // The reason is long: it is broken into lines that read at a glance.
    std::istringstream lines(tooltipWhileRefused);
    // Every line of the wrapped reason stays within 60 characters.
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 60u) << line;
    // After the unplug the LED's tooltip no longer names the rule.
    EXPECT_EQ(tooltipAfterUnplug.find(rule), std::string::npos) << tooltipAfterUnplug;
    EXPECT_EQ(tooltipConnected, normalTooltip);
    // Exactly one connect configured the board, with the default pattern, and only after access
    // was granted.
    EXPECT_EQ(switch_writes(),
              (std::vector<std::uint8_t>{0x01, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00}))
        << "connected once the user may open it";
    EXPECT_EQ(ledConnected, 1);
}

}  // namespace
}  // namespace veld::test
