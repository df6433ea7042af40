// The debug panel (F9): its log, live refresh, direct controls and diagnostics.
#include <gtest/gtest.h>

#include <regex>

#include "board/switch_register.h"
#include "bus/bus_state.h"
#include "bus/gpio.h"
#include "link/link_state.h"
#include "platform/rte/headless.h"
#include "platform/rte/rte.h"
#include "tests/app/program_scenario.h"
#include "ui/core/debug_output.h"
#include "ui/core/panel_handles.h"
#include "ui/debug_panel.h"
#include "ui/main_uir.h"

namespace veld::test {
namespace {

namespace hl = veld::rte::headless;

// The library and driver versions of the bench's door, then the time of opening.
const std::string kOpeningLines = door_version_report();

std::string log_text() {
    return hl::value_text(g_panels.debug, PANELDEBUG_DEBUG_MESSAGES);
}
int ctrl_int(int panel, int control) {
    int value = -1;
    EXPECT_GE(GetCtrlVal(panel, control, &value), 0);
    return value;
}
void open_panel() {
    ASSERT_EQ(hl::press_key(g_panels.main, "F9"), 1);
}

class DebugPanel : public ProgramScenario {};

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
        const std::string versions = door_records_bridge_calls()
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
        EXPECT_EQ(hl::toggle(g_panels.debug, PANELDEBUG_PRBS_CTR), UIENoError);  // checked at load
        EXPECT_EQ(g_board.switchRegister & 4, 0);
        EXPECT_EQ(hl::toggle(g_panels.debug, PANELDEBUG_PRBS_CTR), UIENoError);
        EXPECT_EQ(g_board.switchRegister & 4, 4);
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
    if (!door_records_bridge_calls())
        GTEST_SKIP() << "counts the refresh's bridge calls by name; the USB door records libusb "
                        "calls (tests/usb has its own)";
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
            reads += (e.op == "FT_GetBitMode" || e.op == "FT_Read" || e.op == "FT_Purge") ? 1 : 0;
        }
        unsigned uptime = 0;
        GetCtrlVal(g_panels.debug, PANELDEBUG_UPTIME, &uptime);
        EXPECT_EQ(uptime, uptimeBefore + 2);
    });
    EXPECT_EQ(run_program_until(3.5), 0);
    EXPECT_EQ(reads, 0u);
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
