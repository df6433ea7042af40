// The debug panel (F9): its log, live refresh, direct controls and diagnostics.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>

#include "board/switch_register.h"
#include "bus/bus_state.h"
#include "bus/gpio.h"
#include "link/link_state.h"
#include "platform/mpsse/mpsse_vocabulary.h"
#include "platform/rte/headless.h"
#include "platform/rte/rte.h"
#include "report/report.h"
#include "sim/channel.h"
#include "sim/max14662.h"
#include "sim/sim_time.h"
#include "tests/app/program_scenario.h"
#include "tests/app/scenario_probes.h"
#include "ui/core/panel_handles.h"
#include "ui/debug_panel.h"
#include "ui/main_uir.h"

namespace veld::test {
namespace {

namespace hl = veld::rte::headless;

// The library and driver versions of the bench's door, then the time of opening.
const std::string kOpeningLines = door_version_report();

void open_panel() {
    ASSERT_EQ(hl::press_key(g_panels.main, "F9"), 1);
}

/// Pin-set commands (0x80 low byte, 0x82 high byte) written so far. On the USB door each
/// write is one bulk transfer: libftdi1 splits only writes longer than its chunk size.
std::vector<std::vector<std::uint8_t>> pin_set_frames() {
    std::vector<std::vector<std::uint8_t>> found;
    for (const sim::TrafficEntry& e : door_bench().traffic().entries()) {
        if (door_bridge_op(e) == "FT_Write" && e.data.size() == 6 &&
            e.data[0] == mpsse::SET_BITS_LOW && e.data[3] == mpsse::SET_BITS_HIGH) {
            found.push_back(e.data);
        }
    }
    return found;
}

class DebugPanel : public ProgramScenario {};

/// The boxes that drive ADBUS0-2 directly, with their lines.
struct PinBox {
    int control;
    int bit;
};
const PinBox kPinBoxes[] = {{PANELDEBUG_SCK, pins::SCK_BIT},
                            {PANELDEBUG_SDO, pins::SDO_BIT},
                            {PANELDEBUG_SDI, pins::SDI_BIT}};

/// Clicks the SCK box while every purge fails, so that the pin write runs out of attempts and
/// shows the "Bug Detected" box. On the USB door the purge requests fail (a purge of both
/// queues sends two).
void click_sck_on_a_bridge_whose_purges_fail() {
    sim::FaultRule purgeFails;
    purgeFails.op = "FT_Purge";
    purgeFails.times = 0;
    const int rule = door_bench().faults().add(purgeFails);
    EXPECT_EQ(hl::click(g_panels.debug, PANELDEBUG_SCK), UIENoError);
    door_bench().faults().remove(rule);
}

TEST_F(DebugPanel, OpeningLogsVersionsAndStartTimeAndReopeningAddsBelow) {
    at(1.0, [] {
        open_panel();
        EXPECT_TRUE(hl::panel_visible(g_panels.debug));
        int top = 0;
        int left = 0;
        GetPanelPos(g_panels.debug, &top, &left);
        EXPECT_EQ(top, 440);
        EXPECT_EQ(left, 600);
        EXPECT_EQ(log_text(), kOpeningLines + "Start Time: 10:20:31\n");
        // F9 again while open changes nothing.
        EXPECT_EQ(hl::activate(g_panels.main), UIENoError);
        open_panel();
        EXPECT_EQ(log_text(), kOpeningLines + "Start Time: 10:20:31\n");
    });
    at(2.0, [] { EXPECT_EQ(hl::commit(g_panels.debug, PANELDEBUG_CLOSE), UIENoError); });
    at(3.0, [] {
        EXPECT_FALSE(hl::panel_visible(g_panels.debug));
        open_panel();
        EXPECT_EQ(log_text(), kOpeningLines + "Start Time: 10:20:31\n" + kOpeningLines +
                                  "Start Time: 10:20:33\n");
    });
    EXPECT_EQ(run_program_until(3.5), 0);
}

TEST_F(DebugPanel, ReportsMadeWhileClosedNeverAppear) {
    at(0.7, [] { bench().unplug(board_bridge()); });
    at(1.2, [] {
        // Writes to the missing board fail and report while the panel is closed.
        EXPECT_EQ(hl::press_key(g_panels.main, "F5"), 1);
        EXPECT_NE(std::string(g_debugOutput.message), "");
    });
    at(2.0, [] {
        open_panel();
        // The bridge API's driver fails on the pulled bridge's handle; the libftdi1 backend
        // reports libusb's version without asking the chip, so on the USB door it still reads.
        const std::string library = kOpeningLines.substr(0, kOpeningLines.find('\n') + 1);
        const std::string versions = door_sees("FT_GetDriverVersion")
                                         ? library + "Error reading driver version\n"
                                         : kOpeningLines;
        EXPECT_EQ(log_text(), versions + "Start Time: 10:20:32\n");
    });
    EXPECT_EQ(run_program_until(2.5), 0);
}

TEST_F(DebugPanel, WithoutDeviceTheBusShowsAllOnesAndTheHandleFFFFFFFF) {
    bench().unplug(board_bridge());
    int sck = -1;
    at(1.0, [&] {
        SetCtrlVal(g_panels.debug, PANELDEBUG_SCK, 1);
        open_panel();
    });
    at(2.0, [&] {
        EXPECT_EQ(hl::value_text(g_panels.debug, PANELDEBUG_FTBUS), "11111111 11111111 ");
        EXPECT_EQ(hl::value_text(g_panels.debug, PANELDEBUG_USB_HANDLE_A), "FFFFFFFF");
        sck = ctrl_int(g_panels.debug, PANELDEBUG_SCK);
    });
    EXPECT_EQ(run_program_until(2.5), 0);
    EXPECT_EQ(sck, 1) << "the pin boxes keep their values while the link is down";
}

TEST_F(DebugPanel, WithTheBoardTheBusShowsTheIdleLevels) {
    at(1.0, [] { open_panel(); });
    at(2.0, [] {
        const std::string bus = hl::value_text(g_panels.debug, PANELDEBUG_FTBUS);
        // ACBUS7..0 then ADBUS7..0: chip selects high, SCK/SDO and ACBUS6-7 low.
        EXPECT_TRUE(std::regex_match(bus, std::regex("00..1111 11111.00 "))) << bus;
        EXPECT_EQ(hl::value_text(g_panels.debug, PANELDEBUG_USB_HANDLE_A).size(), 8u);
        EXPECT_EQ(ctrl_int(g_panels.debug, PANELDEBUG_SCK), 0);
        EXPECT_EQ(ctrl_int(g_panels.debug, PANELDEBUG_SDO), 0);
    });
    EXPECT_EQ(run_program_until(2.5), 0);
}

TEST_F(DebugPanel, PulseAssertsTheResetForATenthOfASecond) {
    std::size_t before = 0;
    int resetBoxAfter = -1;
    at(1.0, [&] {
        open_panel();
        before = switch_writes().size();
        EXPECT_EQ(hl::commit(g_panels.debug, PANELDEBUG_PULSE_PRBS_RESET), UIENoError);
        resetBoxAfter = ctrl_int(g_panels.debug, PANELDEBUG_PRBS_RESET);
    });
    EXPECT_EQ(run_program_until(2.0), 0);
    const std::vector<sim::TrafficEntry> calls = switch_write_calls();
    ASSERT_EQ(calls.size(), before + 3);
    const sim::TrafficEntry& release = calls[before];
    const sim::TrafficEntry& assert_ = calls[before + 1];
    const sim::TrafficEntry& again = calls[before + 2];
    EXPECT_EQ(switch_byte(release), 0x00);
    EXPECT_EQ(switch_byte(assert_), 0x01);
    EXPECT_EQ(switch_byte(again), 0x00);
    EXPECT_NEAR(duration_to_seconds(assert_.t - release.t), 0.05, 1e-6);
    EXPECT_NEAR(duration_to_seconds(again.t - assert_.t), 0.1, 1e-6);
    EXPECT_EQ(resetBoxAfter, 0);
    EXPECT_EQ(g_board.switchRegister & 5, 0) << "reset released, pattern bit unchanged";
}

TEST_F(DebugPanel, DirectControlsDriveTheSwitchAndThePins) {
    at(1.0, [] {
        open_panel();
        // The box shows the switch: PRBS7, as the ring chose it.
        EXPECT_EQ(ctrl_int(g_panels.debug, PANELDEBUG_PRBS_CTR), 0);
        EXPECT_EQ(hl::toggle(g_panels.debug, PANELDEBUG_PRBS_CTR), UIENoError);
        EXPECT_EQ(g_board.switchRegister & 4, 4);
        EXPECT_EQ(hl::toggle(g_panels.debug, PANELDEBUG_PRBS_CTR), UIENoError);
        EXPECT_EQ(g_board.switchRegister & 4, 0);
        EXPECT_EQ(switch_writes().back(), g_board.switchRegister & 0xFF);
        EXPECT_EQ(ctrl_int(g_panels.main, PANELMAIN_DATA_SELECT), 0) << "the ring does not follow";

        EXPECT_EQ(hl::toggle(g_panels.debug, PANELDEBUG_CS_SW1), UIENoError);
        EXPECT_EQ(readFtBus() & 0x08, 0) << "a checked CS_SW1 drives the chip select low";
        EXPECT_EQ(hl::toggle(g_panels.debug, PANELDEBUG_CS_SW1), UIENoError);
        EXPECT_EQ(readFtBus() & 0x08, 0x08);

        EXPECT_EQ(hl::value_text(g_panels.debug, PANELDEBUG_SPI_MODE), "2");
        EXPECT_EQ(hl::choose(g_panels.debug, PANELDEBUG_SPI_MODE, 0), UIENoError);
        EXPECT_EQ(g_bus.spiModeWord, 0u);
        EXPECT_EQ(hl::choose(g_panels.debug, PANELDEBUG_SPI_MODE, 2), UIENoError);
        EXPECT_EQ(g_bus.spiModeWord, 2u);
    });
    EXPECT_EQ(run_program_until(1.5), 0);
}

TEST_F(DebugPanel, OneOperatorActionActsOnce) {
    struct Row {
        const char* name;
        std::function<void()> act;
        std::size_t switchWrites;
        std::size_t pinSets;
    };
    auto click = [](int control) {
        return [control] { EXPECT_EQ(hl::click(g_panels.debug, control), UIENoError); };
    };
    auto event = [](int control, int code) {
        return [control, code] { EXPECT_EQ(hl::event(g_panels.debug, control, code), UIENoError); };
    };
    const Row rows[] = {
        {"PRBS Reset clicked", click(PANELDEBUG_PRBS_RESET), 1, 0},
        {"PRBS_CTR clicked", click(PANELDEBUG_PRBS_CTR), 1, 0},
        {"SCK clicked", click(PANELDEBUG_SCK), 0, 1},
        {"SDO clicked", click(PANELDEBUG_SDO), 0, 1},
        {"SDI clicked", click(PANELDEBUG_SDI), 0, 1},
        {"CS_SW1 clicked", click(PANELDEBUG_CS_SW1), 0, 1},
        // SCK, SDO and SDI are left checked above: each switch frame from here on is followed
        // by the pin command that drives them again.
        {"Pulse clicked", click(PANELDEBUG_PULSE_PRBS_RESET), 3, 3},
        {"SCK toggled twice",
         [] {
             EXPECT_EQ(hl::toggle(g_panels.debug, PANELDEBUG_SCK), UIENoError);
             EXPECT_EQ(hl::toggle(g_panels.debug, PANELDEBUG_SCK), UIENoError);
         },
         0, 2},
        {"SCK value change alone", event(PANELDEBUG_SCK, EVENT_VAL_CHANGED), 0, 1},
        {"SCK commit alone", event(PANELDEBUG_SCK, EVENT_COMMIT), 0, 1},
        {"PRBS Reset value change alone", event(PANELDEBUG_PRBS_RESET, EVENT_VAL_CHANGED), 1, 1},
    };
    double t = 1.0;
    at(t, [] { open_panel(); });
    for (const auto& row : rows) {
        t += 1.0;
        at(t, [&row] {
            SCOPED_TRACE(row.name);
            const std::size_t writesBefore = switch_writes().size();
            const std::size_t setsBefore = pin_set_frames().size();
            row.act();
            EXPECT_EQ(switch_writes().size() - writesBefore, row.switchWrites);
            EXPECT_EQ(pin_set_frames().size() - setsBefore, row.pinSets);
        });
    }
    EXPECT_EQ(run_program_until(t + 0.5), 0);
}

TEST_F(DebugPanel, OneClickOnAFailingBridgeBringsOneBugBox) {
    at(1.0, [] {
        open_panel();
        click_sck_on_a_bridge_whose_purges_fail();
    });
    EXPECT_EQ(run_program_until(1.5), 0);
    EXPECT_EQ(popup_lines(),
              (std::vector<std::string>{"Restore Error: Unable to find Restore File",
                                        "Bug Detected: writeFtBus Too Many Retries"}));
}

// A quit signal while the "Bug Detected" box is up dismisses it, and the callback that showed
// it sends the bridge nothing more: the exit sequence's own two calls follow at once.
TEST_F(DebugPanel, QuitSignalDuringTheBugBoxEndsTheBridgeWorkAtOnce) {
    std::uint64_t lastBeforeBox = 0;
    hl::on_popup([&lastBeforeBox](const hl::Popup& p) {
        if (p.title == "Bug Detected") {
            lastBeforeBox = door_bench().traffic().total();
            EXPECT_EQ(std::raise(SIGTERM), 0);
        }
        return 0.0;
    });
    at(1.0, [] {
        open_panel();
        click_sck_on_a_bridge_whose_purges_fail();
    });
    // The signal ends the program: no Close is needed.
    EXPECT_EQ(run_program(), 0);
    ASSERT_GT(lastBeforeBox, 0u) << "the box was never shown";
    std::vector<std::string> after;
    for (const sim::TrafficEntry& e : door_bench().traffic().entries()) {
        const std::string op = door_bridge_op(e);
        if (e.seq > lastBeforeBox && !op.empty())
            after.push_back(op);
    }
    EXPECT_EQ(after, (std::vector<std::string>{"FT_SetBitMode", "FT_Close"}));
}

// The SCK, SDO and SDI boxes drive their lines until the operator unchecks them: a recovery,
// whose set-up drives every line idle, puts them back, and so does the supervisor's own
// traffic (the presence check every 2 s).
TEST_F(DebugPanel, SckSdoAndSdiOverridesSurviveARecovery) {
    const auto& rows = kPinBoxes;
    const std::string purge = door_carrier("FT_Purge");
    if (purge.empty())
        GTEST_SKIP() << "this door sends no purge";
    // The operator sets a box (the refresh shows SDI, an input, as the switch drives it).
    const auto set_box = [](int control, int value) {
        ASSERT_GE(SetCtrlVal(g_panels.debug, control, value), 0);
        ASSERT_EQ(hl::event(g_panels.debug, control, EVENT_COMMIT), UIENoError);
    };
    at(0.6, [] { open_panel(); });
    double t = 0.6;
    for (const auto& row : rows) {
        at(t + 0.4, [&, row] {
            SCOPED_TRACE(row.bit);
            set_box(row.control, 1);
            // Failed purges: the refresh's bus read recovers, and its set-up drives the lines
            // idle (the presence check's own purge may take one of them, and recovers nothing).
            bench().faults().add(rule(purge, sim::FaultKind::Fail, 0, 0, 2));
        });
        at(t + 2.9, [&, row] {
            SCOPED_TRACE(row.bit);
            const sim::Channel& channel = bench().bridge(board_bridge())->channel(0);
            EXPECT_TRUE(channel.bus.latch(row.bit)) << "the override was dropped";
            for (const auto& other : rows) {
                if (other.bit != row.bit) {
                    EXPECT_FALSE(channel.bus.latch(other.bit));
                }
            }
            set_box(row.control, 0);
            EXPECT_FALSE(channel.bus.latch(row.bit)) << "unchecked, the line goes back low";
        });
        t += 3.0;
    }
    std::string log;
    at(t + 0.4, [&log] { log = log_text(); });
    EXPECT_EQ(run_program_until(t + 0.5), 0);
    EXPECT_GE(count_of(log, "I/O Error -- Error on FT_Purge (readFtBus, A)"), 3u)
        << "one recovery for each line: " << log;
}

TEST_F(DebugPanel, SckSdoAndSdiBoxesDriveAndShowAdbus012) {
    const auto& rows = kPinBoxes;
    at(1.0, [] { open_panel(); });
    double t = 1.0;
    for (const auto& row : rows) {
        t += 1.0;
        at(t, [row] {
            SCOPED_TRACE(row.bit);
            // Checking the box drives its line: only that bit of the low byte changes.
            const std::size_t before = pin_set_frames().size();
            EXPECT_EQ(hl::click(g_panels.debug, row.control), UIENoError);
            const auto sets = pin_set_frames();
            ASSERT_EQ(sets.size(), before + 1);
            EXPECT_EQ(sets.back()[1], 0xF8 | (1 << row.bit));
            // Unchecked again, the line goes back low.
            EXPECT_EQ(hl::click(g_panels.debug, row.control), UIENoError);
            EXPECT_EQ(pin_set_frames().back()[1], 0xF8);
        });
        at(t + 0.3, [row] {
            SCOPED_TRACE(row.bit);
            // The refresh shows each of ADBUS0-2 on its own box: only this line is high.
            sim::Channel& channel = bench().bridge(board_bridge())->channel(0);
            const sim::PinTime now = sim::to_pin_time(veld::clock().now());
            if (row.bit == pins::SDI_BIT)
                channel.bus.drive(pins::SDI_BIT, true, now);
            else
                channel.bus.set_latch(row.bit, true, now);
            // Each box starts at the opposite of what the refresh must show.
            for (const int box : {PANELDEBUG_SCK, PANELDEBUG_SDO, PANELDEBUG_SDI})
                SetCtrlVal(g_panels.debug, box, box == row.control ? 0 : 1);
            CBTimer_DEBUG(g_panels.debug, PANELDEBUG_TIMER_DEBUG, EVENT_TIMER_TICK, nullptr, 0, 0);
            EXPECT_EQ(ctrl_int(g_panels.debug, PANELDEBUG_SCK), row.bit == pins::SCK_BIT ? 1 : 0);
            EXPECT_EQ(ctrl_int(g_panels.debug, PANELDEBUG_SDO), row.bit == pins::SDO_BIT ? 1 : 0);
            EXPECT_EQ(ctrl_int(g_panels.debug, PANELDEBUG_SDI), row.bit == pins::SDI_BIT ? 1 : 0);
            // SDI goes back to what the switch drives on it.
            if (row.bit == pins::SDI_BIT)
                channel.bus.drive(pins::SDI_BIT, channel.max14662()->dout(), now);
            else
                channel.bus.set_latch(row.bit, false, now);
        });
    }
    EXPECT_EQ(run_program_until(t + 0.5), 0);
}

TEST_F(DebugPanel, UptimeFollowsTheClockThroughLongWaits) {
    struct Row {
        const char* name;
        double restoreBoxSeconds;  ///< how long the operator leaves the start-up box up
        bool loopbackTest;         ///< run the 10000-round diagnostic at 1 s
        double sampleAt;
    };
    const Row rows[] = {
        {"start-up box left up for 30 s", 30.0, false, 35.2},
        {"loopback test", 0.0, true, 80.2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EXIT(
            {
                hl::on_popup([&row](const hl::Popup& p) {
                    return p.title == "Restore Error" ? row.restoreBoxSeconds : 0.0;
                });
                if (row.loopbackTest) {
                    at(1.0, [] {
                        open_panel();
                        SetCtrlVal(g_panels.debug, PANELDEBUG_RDWR_ERR_RATE, 1);
                        EXPECT_EQ(hl::commit(g_panels.debug, PANELDEBUG_DEBUG_BUTTON), UIENoError);
                    });
                }
                unsigned uptime = 0;
                at(row.sampleAt, [&] { GetCtrlVal(g_panels.debug, PANELDEBUG_UPTIME, &uptime); });
                const int status = run_program_until(row.sampleAt + 0.1);
                // Passes come every 0.5 s: the last one lies at most that far back.
                const bool near = uptime + 1 >= static_cast<unsigned>(row.sampleAt) &&
                                  uptime <= static_cast<unsigned>(row.sampleAt) + 1;
                if (!near)
                    std::fprintf(stderr, "uptime %u at %.1f s\n", uptime, row.sampleAt);
                std::exit(status == 0 && near && !HasFailure() ? 0 : 3);
            },
            testing::ExitedWithCode(0), "");
    }
}

TEST_F(DebugPanel, WheelAndRightClickDoNothing) {
    std::size_t writes = 0;
    at(1.0, [&] {
        open_panel();
        writes = bench().traffic().entries().size();
        EXPECT_EQ(hl::wheel(g_panels.debug, PANELDEBUG_SPI_MODE, 3), UIENoError);
        EXPECT_EQ(hl::right_click(g_panels.debug, PANELDEBUG_PULSE_PRBS_RESET), UIENoError);
        EXPECT_EQ(hl::right_click(g_panels.debug, PANELDEBUG_PRBS_RESET), UIENoError);
        EXPECT_EQ(hl::wheel(g_panels.debug, PANELDEBUG_CS_SW1, -2), UIENoError);
        EXPECT_EQ(bench().traffic().entries().size(), writes);
        EXPECT_EQ(g_bus.spiModeWord, 2u);
        EXPECT_EQ(hl::value_text(g_panels.debug, PANELDEBUG_SPI_MODE), "2");
    });
    EXPECT_EQ(run_program_until(1.1), 0);
}

TEST_F(DebugPanel, NoPollStopsTheRefreshReadsButNotTheHeartbeat) {
    std::size_t reads = 0;
    unsigned uptimeBefore = 0;
    at(1.0, [&] {
        open_panel();
        EXPECT_EQ(hl::toggle(g_panels.debug, PANELDEBUG_DEBUG_NOREADS), UIENoError);
        bench().traffic().restart(clock_.now());
        GetCtrlVal(g_panels.debug, PANELDEBUG_UPTIME, &uptimeBefore);
    });
    at(3.0, [&] {
        for (const auto& e : bench().traffic().entries()) {
            const std::string op = door_bridge_op(e);
            reads += (op == "FT_GetBitMode" || op == "FT_Read" || op == "FT_Purge") ? 1 : 0;
        }
        unsigned uptime = 0;
        GetCtrlVal(g_panels.debug, PANELDEBUG_UPTIME, &uptime);
        EXPECT_EQ(uptime, uptimeBefore + 2);
    });
    EXPECT_EQ(run_program_until(3.5), 0);
    // The supervisor's status query on each pass (at 1.5, 2.0, 2.5 and 3.0 s) reads what waits
    // with the bulk transfer FT_Read uses, where the door cannot tell the two apart: one such
    // read a pass, as nothing waits.
    const std::size_t statusReads = door_sees("FT_GetStatus") ? 0 : 4;
    // The supervisor's presence check at 2.0 s empties the receive queue and reads the
    // switch's answer; on the USB door its look at the queue afterwards is one more such read.
    const std::size_t checkReads = door_sees("FT_GetStatus") ? 2 : 3;
    EXPECT_EQ(reads, statusReads + checkReads);
}

// The refresh does nothing while the panel is closed, so its timer runs only while the panel is
// open: at rest with the panel closed the program runs the supervisor's two passes a second
// and nothing more.
TEST_F(DebugPanel, RefreshTimerRunsOnlyWhileThePanelIsOpen) {
    std::uint64_t mark = 0;
    std::uint64_t closed = 0;
    std::uint64_t open = 0;
    std::uint64_t closedAgain = 0;
    at(1.0, [&] { mark = hl::callbacks_run(); });
    at(11.0, [&] {
        closed = hl::callbacks_run() - mark;
        open_panel();
        mark = hl::callbacks_run();
    });
    at(21.0, [&] {
        open = hl::callbacks_run() - mark;
        EXPECT_EQ(hl::commit(g_panels.debug, PANELDEBUG_CLOSE), UIENoError);
        mark = hl::callbacks_run();
    });
    at(31.0, [&] { closedAgain = hl::callbacks_run() - mark; });
    EXPECT_EQ(run_program_until(32.0), 0);
    EXPECT_EQ(closed, 20u) << "supervisor passes only, at 1.0 to 10.5 s";
    EXPECT_EQ(open, 20u + 49u) << "and the refresh, at 11.2 to 20.8 s";
    EXPECT_EQ(closedAgain, 20u);
}

TEST_F(DebugPanel, DiagGoRunsTheDumpThenTheLoopbackTest) {
    at(1.0, [] {
        open_panel();
        SetCtrlVal(g_panels.debug, PANELDEBUG_SWITCHES, 1);
        SetCtrlVal(g_panels.debug, PANELDEBUG_RDWR_ERR_RATE, 1);
        EXPECT_EQ(hl::commit(g_panels.debug, PANELDEBUG_DEBUG_BUTTON), UIENoError);
    });
    std::string log;
    at(59.0, [&] { log = log_text(); });
    EXPECT_EQ(run_program_until(60.0), 0);
    const std::size_t dump = log.find("Switch 1: 00 logical 00\n");
    const std::size_t loop = log.find("One minute please...loopback test success rate: 100.00%\n");
    ASSERT_NE(dump, std::string::npos) << log;
    ASSERT_NE(loop, std::string::npos) << log;
    EXPECT_LT(dump, loop);
}

TEST_F(DebugPanel, DiagGoWithNothingCheckedRunsNothing) {
    std::size_t before = 0;
    at(1.0, [&] {
        open_panel();
        before = switch_writes().size();
        EXPECT_EQ(hl::toggle(g_panels.debug, PANELDEBUG_SWITCHES), UIENoError);
        EXPECT_EQ(hl::toggle(g_panels.debug, PANELDEBUG_RDWR_ERR_RATE), UIENoError);
        EXPECT_EQ(switch_writes().size(), before) << "checking a box alone runs nothing";
        SetCtrlVal(g_panels.debug, PANELDEBUG_SWITCHES, 0);
        SetCtrlVal(g_panels.debug, PANELDEBUG_RDWR_ERR_RATE, 0);
        EXPECT_EQ(hl::commit(g_panels.debug, PANELDEBUG_DEBUG_BUTTON), UIENoError);
        EXPECT_EQ(switch_writes().size(), before);
    });
    EXPECT_EQ(run_program_until(1.5), 0);
}

TEST_F(DebugPanel, ControlEventFromAnotherPanelIsABug) {
    at(1.0, [] { CB_Debug(g_panels.main, PANELDEBUG_PRBS_RESET, EVENT_COMMIT, nullptr, 0, 0); });
    EXPECT_EQ(run_program_until(1.5), 0);
    EXPECT_EQ(popup_lines(), (std::vector<std::string>{
                                 "Restore Error: Unable to find Restore File",
                                 "Bug Detected: Panel supposed to be Paneldebug but isn't\n"}));
}

}  // namespace
}  // namespace veld::test
