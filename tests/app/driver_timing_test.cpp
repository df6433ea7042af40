// What FTDI's driver does that the program must not assume otherwise: it lists no location
// for a device open when the list is taken (ours included), and the chip's answers reach its
// queue only through USB transfers, now and then milliseconds late.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <regex>
#include <string>

#include "bus/frames.h"
#include "platform/mpsse/mpsse_vocabulary.h"
#include "platform/rte/headless.h"
#include "platform/rte/rte.h"
#include "tests/app/program_scenario.h"
#include "tests/app/scenario_probes.h"
#include "ui/core/panel_handles.h"
#include "ui/debug_panel.h"
#include "ui/main_uir.h"

namespace veld::test {
namespace {

namespace hl = veld::rte::headless;

int usb_led() {
    return ctrl_int(g_panels.main, PANELMAIN_USB_ALIVE);
}

std::uint16_t board_pin_levels() {
    return door_bench().pin_levels(door_bench().board_bridge().value_or(-1));
}

std::uint8_t board_switch_state() {
    return door_bench().switch_state(door_bench().board_bridge().value_or(-1)).value_or(0xFF);
}

/// What a stretch of the run did to the board.
struct Tally {
    std::size_t opens = 0;
    std::size_t switchFrames = 0;
    std::uint64_t resets = 0;
};

class DriverTiming : public ProgramScenario {
  protected:
    static Tally tally() {
        return {count_calls("FT_Open"), switch_write_calls().size(),
                bench().generator(board_bridge())->resets()};
    }
    /// Every answer of the chip reaches the driver's queue @p lateMs late (the D2XX doors).
    static void answers_late_by(double lateMs) {
        sim::BenchOptions o = bench().options();
        o.usb_delay = sim::TransferDelayRule{.fixed = std::chrono::microseconds(100),
                                             .random = {},
                                             .late_chance = 1.0,
                                             .late = seconds_to_duration(lateMs / 1000.0)};
        bench().set_options(o);
    }
};

TEST_F(DriverTiming, APassingStatusFailureOnTheHeldBridgeNeitherReopensNorResets) {
    if (!door_sees("FT_GetStatus"))
        GTEST_SKIP() << "this door's status query reaches the chip as a read";
    Tally before;
    at(1.0, [&] {
        ASSERT_EQ(usb_led(), 1);
        before = tally();
        sim::FaultRule once;
        once.op = "FT_GetStatus";
        once.status = FT_IO_ERROR;
        once.times = 1;
        bench().faults().add(once);
    });
    at(3.0, [&] {
        std::size_t failedQueries = 0;
        for (const sim::TrafficEntry& e : bench().traffic().entries())
            failedQueries += e.op == "FT_GetStatus" && e.status != FT_OK ? 1 : 0;
        EXPECT_EQ(failedQueries, 1u);
        const Tally after = tally();
        // The list shows the bridge open, with our handle and without a location: still ours.
        EXPECT_EQ(after.opens, before.opens) << "the held bridge was taken for gone";
        EXPECT_EQ(after.switchFrames, before.switchFrames);
        EXPECT_EQ(after.resets, before.resets) << "a generator reset without cause";
        EXPECT_EQ(usb_led(), 1);
    });
    EXPECT_EQ(run_program_until(3.5), 0);
}

TEST_F(DriverTiming, AnOpenThatReachedAnotherBridgeIsClosedUnconfigured) {
    if (!door_sees("FT_GetDeviceInfoList"))
        GTEST_SKIP() << "this door's backend opens the device it listed, by its bus address";
    // A serial converter, unplugged at first, enumerates before the board: plugged in between
    // the program's list and its open, it takes the index the board had.
    sim::BridgeSpec converter;
    converter.description = "USB Serial Converter";
    converter.serial = "FT9Z0001";
    converter.board = false;
    converter.plugged = false;
    bench().clear();
    const sim::BridgeId other = bench().add_bridge(converter);
    const sim::BridgeId board = bench().add_bridge(sim::BridgeSpec{});
    // The first pass lists the bridges to see the board there, then again to open it: the
    // converter comes between that second list and the open.
    int lists = 0;
    const int watch = bench().traffic().add_observer([other, &lists](const sim::TrafficEntry& e) {
        if (door_bridge_op(e) == "FT_GetDeviceInfoList" && ++lists == 2)
            door_bench().plug(other);
    });
    at(2.0, [&] {
        bench().traffic().remove_observer(watch);
        std::size_t sentToOther = 0;
        for (const sim::TrafficEntry& e : bench().traffic().entries()) {
            const std::string op = door_bridge_op(e);
            if (e.bridge == other && (op == "FT_Write" || op == "FT_SetBitMode" ||
                                      op == "FT_SetBaudRate" || op == "FT_ResetDevice"))
                ++sentToOther;
        }
        EXPECT_EQ(sentToOther, 0u) << "the set-up went to the serial converter";
        EXPECT_EQ(bench().bridge(other)->channel(0).open_handle, 0) << "left open";
        EXPECT_EQ(usb_led(), 1);
        EXPECT_EQ(hl::value_text(g_panels.main, PANELMAIN_SERIAL_NUMBER), "TV5");
        EXPECT_NE(bench().bridge(board)->channel(0).open_handle, 0);
    });
    EXPECT_EQ(run_program_until(2.5), 0);
}

/// One operation whose answer comes later than its fixed wait.
struct LateRow {
    const char* name;
    double lateMs;  ///< how late every answer is, longer than the operation's fixed wait
    std::function<void()> act;
    std::function<void()> check;
};

const LateRow kLateRows[] = {
    {"PinWrite", 2.0,  // the pin write's read waits 1 ms
     [] { EXPECT_EQ(hl::click(g_panels.debug, PANELDEBUG_SCK), UIENoError); },
     [] {
         const std::uint16_t levels = board_pin_levels();
         EXPECT_NE(levels & (1u << pins::SCK_BIT), 0u) << "the line was not driven";
     }},
    {"BusRead", 4.0,  // the bus read waits 3 ms
     [] { CBTimer_DEBUG(g_panels.debug, PANELDEBUG_TIMER_DEBUG, EVENT_TIMER_TICK, nullptr, 0, 0); },
     [] {
         // ACBUS7..0 then ADBUS7..0: chip selects high, SCK/SDO and ACBUS6-7 low.
         const std::string bus = hl::value_text(g_panels.debug, PANELDEBUG_FTBUS);
         EXPECT_TRUE(std::regex_match(bus, std::regex("00..1111 11111.00 "))) << bus;
     }},
    {"SyncProbeAfterAReplug", 4.0,  // the sync probe waits 3 ms
     [] { door_bench().replug(door_bench().board_bridge().value_or(-1)); },
     [] {
         // Opened again and configured: the engine was found in step.
         EXPECT_EQ(usb_led(), 1);
         EXPECT_EQ(board_switch_state(), 0x00);
     }},
};

class LateAnswers : public DriverTiming, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(LateAnswers, AreWaitedForBeyondTheFixedWait) {
    const LateRow& row = kLateRows[GetParam()];
    answers_late_by(row.lateMs);
    at(1.0, [] { ASSERT_EQ(hl::press_key(g_panels.main, "F9"), 1); });
    at(1.5, row.act);
    at(3.0, [&row] {
        row.check();
        const std::string log = log_text();
        EXPECT_EQ(log.find("I/O Error"), std::string::npos) << log;
        EXPECT_EQ(log.find("Wrong number of bytes"), std::string::npos) << log;
    });
    EXPECT_EQ(run_program_until(3.5), 0);
}

INSTANTIATE_TEST_SUITE_P(Driver, LateAnswers,
                         ::testing::Range<std::size_t>(0, std::size(kLateRows)),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(kLateRows[info.param].name);
                         });

}  // namespace
}  // namespace veld::test
