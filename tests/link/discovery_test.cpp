// Finding, opening, probing and closing the board's bridge on the virtual bench.

#include "link/discovery.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "link/link_state.h"
#include "link/supervisor_state.h"
#include "platform/rte/headless.h"
#include "tests/support/scenario.h"

namespace {

using veld::sim::Bench;
using veld::sim::BridgeId;
using veld::sim::BridgeSpec;
namespace headless = veld::rte::headless;

using Discovery = veld::test::Scenario;

// Builds a bridge description with the given description text and serial; board defaults to true.
BridgeSpec bridge(const std::string& description, const std::string& serial, bool board = true) {
    BridgeSpec spec;
    spec.description = description;
    spec.serial = serial;
    spec.board = board;
    return spec;
}

/// Bridges added in order; @return their ids.
std::vector<BridgeId> attach(Bench& bench, const std::vector<BridgeSpec>& specs) {
    // The bench is emptied first, so each call starts from only these bridges, and ids[i] belongs
    // to specs[i].
    bench.clear();
    std::vector<BridgeId> ids;
    for (const BridgeSpec& spec : specs)
        ids.push_back(bench.add_bridge(spec));
    return ids;
}

/// 25 bridges, the board's at @p place (0-based), the others plain serial converters.
std::vector<BridgeSpec> board_among_25(int place) {
    std::vector<BridgeSpec> specs;
    // With place 19 the board is the 20th record; with place 20 it is the 21st.
    for (int i = 0; i < 25; ++i) {
        specs.push_back(
            i == place ? bridge("VELD_5170-EV", "BOARD0001")
                       : bridge("USB Serial Converter", "FT" + std::to_string(100 + i), false));
    }
    return specs;
}

// One discovery scenario and what init_usb and usb_aliveQ must make of it.
struct DiscoveryRow {
    const char* name;
    std::vector<BridgeSpec> specs;
    int opened;          ///< place of the bridge that must be opened, -1 for none
    const char* serial;  ///< serial text expected after a successful open
    int alive;           ///< usb_aliveQ before any open
};

TEST_F(Discovery, FindsTheFirstBridgeDescribedAsTheBoard) {
    // The rows show that the whole description must match, ignoring case: "veld_5170-ev" matches,
    // while "VELD_5170-EVX" and "VELD_5170" do not. The first match in list order wins, and
    // serialNumber keeps at most the first three characters ("TV5170A7" gives "TV5", "XY" stays
    // "XY"). Only 20 records are scanned, so a board 21st of 25 is neither found nor reported
    // alive.
    const DiscoveryRow rows[] = {
        {"no bridge", {}, -1, "", 0},
        {"one board", {bridge("VELD_5170-EV", "TV5170A7")}, 0, "TV5", 1},
        {"lower-case description", {bridge("veld_5170-ev", "ab123456")}, 0, "ab1", 1},
        {"one character more", {bridge("VELD_5170-EVX", "TV5170A7")}, -1, "", 0},
        {"last three missing", {bridge("VELD_5170", "TV5170A7")}, -1, "", 0},
        {"empty description", {bridge("", "TV5170A7")}, -1, "", 0},
        {"board second in order",
         {bridge("USB Serial Converter", "FT000001", false), bridge("VELD_5170-EV", "XK99")},
         1,
         "XK9",
         1},
        {"two boards",
         {bridge("VELD_5170-EV", "AAA111"), bridge("VELD_5170-EV", "BBB222")},
         0,
         "AAA",
         1},
        {"eight-character serial", {bridge("VELD_5170-EV", "QW123456")}, 0, "QW1", 1},
        {"two-character serial", {bridge("VELD_5170-EV", "XY")}, 0, "XY", 1},
        {"serial filling its whole field",
         {bridge("VELD_5170-EV", "ABCDEFGHIJKLMNOP")},
         0,
         "ABC",
         1},
        {"board 20th of 25", board_among_25(19), 19, "BOA", 1},
        {"board 21st of 25: beyond the 20 records read", board_among_25(20), -1, "", 0},
    };
    for (const DiscoveryRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<BridgeId> ids = attach(bench(), row.specs);

        // Before any open, usb_aliveQ returns 1 exactly when the list holds an openable board, and
        // 0 otherwise.
        EXPECT_EQ(usb_aliveQ(), row.alive);
        EXPECT_EQ(g_link.ftHandle, FT_NOT_OPEN) << "the probe never changes the handle";

        // init_usb returns 1 when it opened the board, and 0 otherwise.
        const int opened = init_usb();
        EXPECT_EQ(opened, row.opened >= 0 ? 1 : 0);
        if (row.opened < 0) {
            EXPECT_EQ(g_link.ftHandle, FT_NOT_OPEN);
            EXPECT_TRUE(bench().handles().empty());
            continue;
        }
        EXPECT_STREQ(g_link.serialNumber, row.serial);
        ASSERT_EQ(bench().handles().size(), 1u);
        // Exactly one handle is open on the bench. It must be the link's handle, and it must
        // belong to the bridge at the expected place.
        const auto& [handle, open] = *bench().handles().begin();
        EXPECT_EQ(handle, g_link.ftHandle);
        EXPECT_EQ(open.bridge, ids[static_cast<std::size_t>(row.opened)]);
        // The link speed is set right after the open.
        const auto baud = calls("FT_SetBaudRate");
        ASSERT_FALSE(baud.empty());
        EXPECT_EQ(baud.back().status, FT_OK);
        EXPECT_EQ(usb_aliveQ(), 1);

        // The next row starts from a closed bridge and the not-open handle.
        closeUsb();
        g_link.ftHandle = FT_NOT_OPEN;
        g_link.ownsHandle = 0;
        g_link.serialNumber[0] = '\0';
    }
}

// Each call in turn is made to fail once, and init_usb must then report no connection. Afterwards
// the fault is removed and a retry must connect.
TEST_F(Discovery, AFailingListOrBaudRateCallIsNoConnect) {
    struct Row {
        const char* op;
        bool opens;  ///< the bridge is opened before the failing call
    };
    const Row rows[] = {
        {"FT_CreateDeviceInfoList", false},
        {"FT_GetDeviceInfoList", false},
        {"FT_SetBaudRate", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.op);
        bench().reset();
        // Clears the recorded calls, so calls() below sees only what this row's init_usb does.
        restart_traffic();
        // The probe has just read a list with the board in it: a failed read must not fall
        // back on that old record.
        ASSERT_EQ(usb_aliveQ(), 1);
        // The rule makes the named call fail. It is removed right after, so the retry below runs
        // without faults.
        const int rule = bench().faults().add(fault(row.op));
        EXPECT_EQ(init_usb(), 0);
        bench().faults().remove(rule);
        // FT_Open is reached only in the baud-rate row, because a failed list stops discovery
        // before any open.
        EXPECT_EQ(calls("FT_Open").size(), row.opens ? 1u : 0u);
        if (!row.opens) {
            EXPECT_EQ(g_link.ftHandle, FT_NOT_OPEN);
        }
        // The next attempt connects, and leaves no more than its own handle open.
        EXPECT_EQ(init_usb(), 1);
        EXPECT_EQ(bench().handles().size(), 1u);
        closeUsb();
        g_link.ftHandle = FT_NOT_OPEN;
        g_link.ownsHandle = 0;
    }
}

// A matching record whose handle field is FT_NOT_OPEN is passed over, and the scan goes on to the
// second board.
TEST_F(Discovery, AMatchingRecordWithHandleFieldMinusOneDoesNotEndTheScan) {
    const std::vector<BridgeId> ids =
        attach(bench(), {bridge("VELD_5170-EV", "MINUS1"), bridge("VELD_5170-EV", "SECOND")});
    bench().set_handle_field(ids[0], FT_NOT_OPEN);
    ASSERT_EQ(init_usb(), 1);
    EXPECT_STREQ(g_link.serialNumber, "SEC");
    ASSERT_EQ(bench().handles().size(), 1u);
    EXPECT_EQ(bench().handles().begin()->second.bridge, ids[1]);
}

// When the only match has handle field FT_NOT_OPEN, nothing is opened and FT_Open is never called.
TEST_F(Discovery, OnlyMatchingRecordWithHandleFieldMinusOneIsNotOpened) {
    const std::vector<BridgeId> ids = attach(bench(), {bridge("VELD_5170-EV", "MINUS1")});
    bench().set_handle_field(ids[0], FT_NOT_OPEN);
    EXPECT_EQ(init_usb(), 0);
    EXPECT_EQ(g_link.ftHandle, FT_NOT_OPEN);
    EXPECT_TRUE(calls("FT_Open").empty());
}

// While the held handle answers FT_GetStatus, usb_aliveQ makes only that one call and never reads
// the list.
TEST_F(Discovery, AnAnsweringBridgeIsAliveWithoutReadingTheList) {
    ASSERT_EQ(init_usb(), 1);
    restart_traffic();
    EXPECT_EQ(usb_aliveQ(), 1);
    EXPECT_EQ(call_names(), std::vector<std::string>{"FT_GetStatus"});
}

// After a replug, FT_GetStatus on the held handle fails, so usb_aliveQ falls back to one list read
// and still finds the board. The stale handle is left in g_link.
TEST_F(Discovery, AReplugLeavesAStaleHandleButTheListStillFindsTheBoard) {
    ASSERT_EQ(init_usb(), 1);
    const FT_HANDLE before = g_link.ftHandle;
    bench().replug(board_bridge());
    restart_traffic();
    EXPECT_EQ(usb_aliveQ(), 1);
    EXPECT_EQ(g_link.ftHandle, before);
    const auto status = calls("FT_GetStatus");
    ASSERT_EQ(status.size(), 1u);
    EXPECT_NE(status[0].status, FT_OK);
    EXPECT_EQ(calls("FT_GetDeviceInfoList").size(), 1u);
}

// A single FT_IO_ERROR leaves the held device still listed (heldListed 1). FT_DEVICE_NOT_FOUND or
// a replug gives alive 1 but heldListed 0. Only a pulled bridge gives alive 0.
TEST_F(Discovery, TheProbeTellsAPassingStatusFailureFromABridgeNoLongerHeld) {
    struct Row {
        const char* name;
        std::function<void(Bench&, BridgeId)> change;
        int alive;
        int answered;
        int heldListed;
    };
    // Makes a change that adds a rule forcing FT_GetStatus to return the given status.
    auto statusFails = [](FT_STATUS status) {
        return [status](Bench& b, BridgeId) {
            veld::sim::FaultRule rule = fault("FT_GetStatus");
            rule.status = status;
            b.faults().add(rule);
        };
    };
    const Row rows[] = {
        {"answering", [](Bench&, BridgeId) {}, 1, 1, 0},
        {"status query failed once", statusFails(FT_IO_ERROR), 1, 0, 1},
        {"status query says the device is gone", statusFails(FT_DEVICE_NOT_FOUND), 1, 0, 0},
        {"pulled and plugged in again", [](Bench& b, BridgeId id) { b.replug(id); }, 1, 0, 0},
        {"pulled", [](Bench& b, BridgeId id) { b.unplug(id); }, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bench().reset();
        ASSERT_EQ(init_usb(), 1);
        row.change(bench(), board_bridge());
        const LinkProbe probe = probe_link();
        EXPECT_EQ(probe.alive() ? 1 : 0, row.alive);
        EXPECT_EQ(probe.heldAnswered ? 1 : 0, row.answered);
        EXPECT_EQ(probe.heldListed ? 1 : 0, row.heldListed);
    }
}

// Across five unplug and replug cycles, each init_usb must close the earlier handle, so the board
// never holds more than one.
TEST_F(Discovery, ReconnectsNeverLeaveMoreThanOneHandleOpen) {
    const BridgeId id = board_bridge();
    auto handles_on_board = [this, id] {
        int n = 0;
        for (const auto& [handle, open] : bench().handles())
            n += open.bridge == id ? 1 : 0;
        return n;
    };
    for (int cycle = 0; cycle < 5; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_EQ(init_usb(), 1);
        EXPECT_EQ(handles_on_board(), 1);
        bench().unplug(id);
        EXPECT_EQ(usb_aliveQ(), 0);
        bench().plug(id);
        EXPECT_EQ(usb_aliveQ(), 1);
    }
    ASSERT_EQ(init_usb(), 1);
    EXPECT_EQ(handles_on_board(), 1);
}

// init_usb first closes the held handle. Even when that close fails, it goes on to list and open,
// and shows no popup.
TEST_F(Discovery, AFailedCloseOfTheOldHandleIsIgnored) {
    ASSERT_EQ(init_usb(), 1);
    veld::sim::FaultRule rule;
    rule.op = "FT_Close";
    rule.status = FT_IO_ERROR;
    bench().faults().add(rule);
    restart_traffic();
    // The bridge still holds the handle that would not close, so this open is refused; the
    // discovery goes on all the same and reports nothing.
    EXPECT_EQ(init_usb(), 0);
    const std::vector<std::string> expected{"FT_Close", "FT_CreateDeviceInfoList",
                                            "FT_GetDeviceInfoList", "FT_Open"};
    ASSERT_EQ(call_names(), expected);
    EXPECT_EQ(calls("FT_Close")[0].status, FT_IO_ERROR);
    EXPECT_TRUE(headless::popups().empty());
}

// The fixture starts with FT_NOT_OPEN in g_link, so closeUsb must make no D2XX call at all.
TEST_F(Discovery, CloseWithTheNotOpenHandleCallsNothing) {
    closeUsb();
    EXPECT_TRUE(call_names().empty());
    EXPECT_TRUE(headless::popups().empty());
}

// closeUsb first sets bit mode with mask 0 and mode 0, then calls FT_Close. It does not reset
// g_link.ftHandle.
TEST_F(Discovery, CloseLeavesMpsseModeThenReleasesTheHandle) {
    ASSERT_EQ(init_usb(), 1);
    const FT_HANDLE handle = g_link.ftHandle;
    restart_traffic();
    closeUsb();
    EXPECT_EQ(call_names(), (std::vector<std::string>{"FT_SetBitMode", "FT_Close"}));
    const auto mode = calls("FT_SetBitMode");
    ASSERT_EQ(mode.size(), 1u);
    EXPECT_EQ(mode[0].values, (decltype(mode[0].values){{"mask", 0}, {"mode", 0}}));
    EXPECT_TRUE(bench().handles().empty());
    EXPECT_EQ(g_link.ftHandle, handle) << "the handle keeps its value";
    EXPECT_TRUE(headless::popups().empty());
}

// Unplugging makes FT_Close fail. The "Error" box is added only when shuttingDown is 0, and the
// board is plugged back at the end so the next pass can connect.
TEST_F(Discovery, AFailedCloseShowsTheErrorBoxOutsideShutdownOnly) {
    for (const int shuttingDown : {0, 1}) {
        SCOPED_TRACE(shuttingDown);
        ASSERT_EQ(init_usb(), 1);
        g_supervisor.shuttingDown = shuttingDown;
        bench().unplug(board_bridge());
        const std::size_t popupsBefore = headless::popups().size();
        restart_traffic();
        closeUsb();
        EXPECT_EQ(call_names(), (std::vector<std::string>{"FT_SetBitMode", "FT_Close"}));
        if (shuttingDown == 0) {
            ASSERT_EQ(headless::popups().size(), popupsBefore + 1);
            EXPECT_EQ(headless::popups().back().title, "Error");
            EXPECT_EQ(headless::popups().back().text, "Error closing FTDI\n");
        } else {
            EXPECT_EQ(headless::popups().size(), popupsBefore);
        }
        bench().plug(board_bridge());
    }
}

}  // namespace
