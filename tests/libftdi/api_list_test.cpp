// Listing, opening and closing through the bridge API, and what every call does with a
// handle that is not open.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/libftdi/api_fixture.h"

namespace veld::ftdi::testing {
namespace {

// FT_GetDeviceInfoList reads only the snapshot taken by the last FT_CreateDeviceInfoList. Before
// any listing it reports 0 records, and afterwards it keeps that snapshot's contents even when the
// bench changes.
TEST_F(BridgeApi, ListIsASnapshotCopiedUpToTheCallersCapacity) {
    FT_DEVICE_LIST_INFO_NODE table[20] = {};
    std::uint32_t n = 20;
    EXPECT_EQ(FT_GetDeviceInfoList(table, &n), FT_OK);
    EXPECT_EQ(n, 0u);  // no snapshot taken yet

    ASSERT_EQ(FT_CreateDeviceInfoList(&n), FT_OK);
    // The FT232H at address 4 gives one record and the FT2232H at address 9 gives one per channel,
    // so 1 + 2 = 3.
    EXPECT_EQ(n, 3u);         // FT232H + two channels
    driver_.devices.clear();  // unplugging changes nothing until the next snapshot

    // A capacity of 2 fills only table[0] and table[1], so the zero-initialised table[2] must
    // still read 0.
    n = 2;
    ASSERT_EQ(FT_GetDeviceInfoList(table, &n), FT_OK);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(table[2].ID, 0u);  // not written beyond the capacity
    n = 20;
    ASSERT_EQ(FT_GetDeviceInfoList(table, &n), FT_OK);
    ASSERT_EQ(n, 3u);
    EXPECT_STREQ(table[0].Description, "VELD_5170-EV");
    // The ID is the vendor id 0x0403 in the high half and the product id 0x6014 in the low half,
    // as set by usb_device for bcd 0x0900.
    EXPECT_EQ(table[0].ID, 0x04036014u);
    EXPECT_EQ(table[0].ftHandle, 0);
    // Record 2 is the FT2232H's second channel: the serial "FT2X" plus the letter B.
    EXPECT_EQ(std::string(table[2].SerialNumber), "FT2XB");
}

// Index 2 is the third record: after the FT232H's single record come address 9's channels A and B,
// so it opens address 9 on interface kInterfaceA + 1.
TEST_F(BridgeApi, OpenUsesTheRecordsDeviceAndChannel) {
    const FT_HANDLE h = open(2);
    EXPECT_GT(h, 0);
    ASSERT_EQ(driver_.opens.size(), 1u);
    EXPECT_EQ(driver_.opens[0].address, 9);
    EXPECT_EQ(driver_.opens[0].interface, kInterfaceA + 1);

    // the next snapshot shows it as ours; a second open of it is refused
    std::uint32_t n = 0;
    ASSERT_EQ(FT_CreateDeviceInfoList(&n), FT_OK);
    FT_DEVICE_LIST_INFO_NODE table[3] = {};
    ASSERT_EQ(FT_GetDeviceInfoList(table, &n), FT_OK);
    EXPECT_EQ(table[2].ftHandle, h);
    EXPECT_EQ(table[2].Flags & FT_FLAGS_OPENED, FT_FLAGS_OPENED);
    EXPECT_EQ(table[1].Flags & FT_FLAGS_OPENED, 0u);
    // Checking for the reserved value FT_NOT_OPEN shows that a refused open overwrites the
    // caller's handle. The unchanged opens count shows the refusal happens before the driver is
    // asked.
    FT_HANDLE again = 0;
    EXPECT_EQ(FT_Open(2, &again), FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(again, FT_NOT_OPEN);
    EXPECT_EQ(driver_.opens.size(), 1u);
}

TEST_F(BridgeApi, OpenFailuresLeaveTheNotOpenHandle) {
    std::uint32_t n = 0;
    ASSERT_EQ(FT_CreateDeviceInfoList(&n), FT_OK);
    FT_HANDLE h = 0;
    // Only indexes 0 to 2 exist, so 3 and the negative -1 both miss.
    EXPECT_EQ(FT_Open(3, &h), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(h, FT_NOT_OPEN);
    h = 0;
    EXPECT_EQ(FT_Open(-1, &h), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(h, FT_NOT_OPEN);
    // A driver open failure gives a different status from a missing record, and the handle is
    // still reset to FT_NOT_OPEN.
    driver_.open_result = -5;  // claimed by another program
    h = 0;
    EXPECT_EQ(FT_Open(0, &h), FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(h, FT_NOT_OPEN);
    EXPECT_EQ(FT_Open(0, nullptr), FT_INVALID_PARAMETER);
}

// A failed listing does not keep the previous three records: the count comes back 0, the snapshot
// reads empty, and index 0 can no longer be opened.
TEST_F(BridgeApi, FailedListingEmptiesTheSnapshot) {
    std::uint32_t n = 0;
    ASSERT_EQ(FT_CreateDeviceInfoList(&n), FT_OK);
    driver_.enumerate_result = {FtdiOp::Enumerate, -5};
    n = 7;
    EXPECT_EQ(FT_CreateDeviceInfoList(&n), FT_IO_ERROR);
    EXPECT_EQ(n, 0u);
    FT_DEVICE_LIST_INFO_NODE table[3] = {};
    n = 3;
    EXPECT_EQ(FT_GetDeviceInfoList(table, &n), FT_OK);
    EXPECT_EQ(n, 0u);
    FT_HANDLE h = 0;
    EXPECT_EQ(FT_Open(0, &h), FT_DEVICE_NOT_FOUND);
}

// The close failure is reported, yet the port is closed and destroyed and the handle is freed, so
// a second close is refused as invalid.
TEST_F(BridgeApi, CloseReleasesTheHandleEvenWhenTheBridgeIsGone) {
    const FT_HANDLE h = open(0);
    driver_.script().close_result = -1;  // interface could not be released (unplugged)
    EXPECT_EQ(FT_Close(h), FT_IO_ERROR);
    EXPECT_TRUE(driver_.script().closed);
    EXPECT_TRUE(driver_.script().destroyed);
    EXPECT_EQ(FT_Close(h), FT_INVALID_HANDLE);
}

TEST_F(BridgeApi, ReopenGivesANewHandleAndTheOldOneStaysDead) {
    const FT_HANDLE first = open(0);
    ASSERT_EQ(FT_Close(first), FT_OK);
    const FT_HANDLE second = open(0);
    EXPECT_NE(second, first);
    std::uint32_t rx = 0;
    EXPECT_EQ(FT_GetQueueStatus(first, &rx), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_GetQueueStatus(second, &rx), FT_OK);
}

// Every call that takes a handle, with harmless arguments.
std::vector<std::pair<const char*, std::function<FT_STATUS(FT_HANDLE)>>> handle_calls() {
    // The buffers are static so the capture-less lambdas can write their outputs somewhere valid;
    // their contents are never checked.
    static std::uint8_t bytes[4] = {};
    static std::uint32_t a = 0, b = 0, c = 0;
    return {
        {"Close", [](FT_HANDLE h) { return FT_Close(h); }},
        {"CyclePort", [](FT_HANDLE h) { return FT_CyclePort(h); }},
        {"Read", [](FT_HANDLE h) { return FT_Read(h, bytes, 1, &a); }},
        {"Write", [](FT_HANDLE h) { return FT_Write(h, bytes, 1, &a); }},
        {"GetQueueStatus", [](FT_HANDLE h) { return FT_GetQueueStatus(h, &a); }},
        {"GetStatus", [](FT_HANDLE h) { return FT_GetStatus(h, &a, &b, &c); }},
        {"Purge", [](FT_HANDLE h) { return FT_Purge(h, FT_PURGE_RX | FT_PURGE_TX); }},
        {"ResetDevice", [](FT_HANDLE h) { return FT_ResetDevice(h); }},
        {"SetBaudRate", [](FT_HANDLE h) { return FT_SetBaudRate(h, 921600); }},
        {"SetBitMode", [](FT_HANDLE h) { return FT_SetBitMode(h, 0, FT_BITMODE_MPSSE); }},
        {"GetBitMode", [](FT_HANDLE h) { return FT_GetBitMode(h, bytes); }},
        {"SetUSBParameters", [](FT_HANDLE h) { return FT_SetUSBParameters(h, 256, 256); }},
        {"SetChars", [](FT_HANDLE h) { return FT_SetChars(h, 0, 0, 0, 0); }},
        {"SetTimeouts", [](FT_HANDLE h) { return FT_SetTimeouts(h, 3000, 3000); }},
        {"SetLatencyTimer", [](FT_HANDLE h) { return FT_SetLatencyTimer(h, 2); }},
        {"SetFlowControl", [](FT_HANDLE h) { return FT_SetFlowControl(h, FT_FLOW_NONE, 0, 0); }},
        {"SetBreakOff", [](FT_HANDLE h) { return FT_SetBreakOff(h); }},
        {"GetDriverVersion", [](FT_HANDLE h) { return FT_GetDriverVersion(h, &a); }},
    };
}

// The bad set is the not-open value, 0, a handle already closed, two values next to the live
// handle, and a large number. Each must be refused without any call reaching a port.
TEST_F(BridgeApi, HandlesThatAreNotOpenAreRefusedAndTouchNothing) {
    const FT_HANDLE stale = open(0);
    ASSERT_EQ(FT_Close(stale), FT_OK);
    const FT_HANDLE live = open(1);
    PortScript& live_port = driver_.script(1);
    const int calls_before = live_port.calls;
    for (FT_HANDLE bad : {FT_NOT_OPEN, 0, stale, live + 8, live ^ 1, 0x7FFFFFFF}) {
        for (const auto& [name, call] : handle_calls()) {
            EXPECT_EQ(call(bad), FT_INVALID_HANDLE) << name << " with handle " << bad;
        }
    }
    EXPECT_EQ(live_port.calls, calls_before);
    // FakePort::close counts one call, so 1 means nothing reached the stale port after it was
    // closed.
    EXPECT_EQ(driver_.script(0).calls, 1);  // only the close of the stale one
    EXPECT_FALSE(live_port.closed);
}

// A fresh fake port answers every operation with 0, so each call except Close must map that to
// FT_OK.
TEST_F(BridgeApi, CallsOnALiveHandleReachThePort) {
    const FT_HANDLE h = open(0);
    for (const auto& [name, call] : handle_calls()) {
        if (std::string(name) == "Close")
            continue;
        EXPECT_EQ(call(h), FT_OK) << name;
    }
    EXPECT_GT(driver_.script().calls, 0);
}

TEST_F(BridgeApi, CallsOnAnUnpluggedBridgeFailWithoutCrashing) {
    const FT_HANDLE h = open(0);
    driver_.script().unplugged = true;
    // Settings kept on our side (time-outs, chunk sizes) and the version still answer;
    // Close has its own test. Everything that talks to the bridge fails.
    const std::vector<std::string> local = {"SetTimeouts", "SetUSBParameters", "GetDriverVersion",
                                            "Close"};
    // The skipped calls stay on this side, or reach fake methods that bypass touch, so they still
    // succeed on an unplugged port. Every other call must fail with a link error, not an
    // invalid-handle status.
    for (const auto& [name, call] : handle_calls()) {
        if (std::find(local.begin(), local.end(), name) != local.end())
            continue;
        const FT_STATUS st = call(h);
        EXPECT_NE(st, FT_OK) << name;
        EXPECT_NE(st, FT_INVALID_HANDLE) << name;
    }
    std::uint8_t b[2];
    std::uint32_t got = 9;
    // The unplugged fake read returns LIBUSB_ERROR_NO_DEVICE; the bridge reports FT_IO_ERROR and
    // sets the byte count to 0 instead of leaving 9.
    EXPECT_EQ(FT_Read(h, b, 2, &got), FT_IO_ERROR);
    EXPECT_EQ(got, 0u);
}

}  // namespace
}  // namespace veld::ftdi::testing
