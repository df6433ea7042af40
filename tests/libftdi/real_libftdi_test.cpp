// The backend on the real libftdi1 of the machine that runs the tests, which has no bridge
// attached and may have no USB bus at all: every call must fail cleanly, the list is empty.

#include <gtest/gtest.h>

#include "platform/d2xx/d2xx.h"

namespace {

TEST(RealLibftdi, WithoutABridgeTheListIsEmptyAndNothingOpens) {
    for (int pass = 0; pass < 2; ++pass) {  // a second listing after a failed one
        std::uint32_t n = 99;
        const FT_STATUS st = FT_CreateDeviceInfoList(&n);
        // FT_OK on a machine with USB; FT_OTHER_ERROR when libusb cannot start at all
        EXPECT_TRUE(st == FT_OK || st == FT_OTHER_ERROR) << FT_StatusName(st);
        RecordProperty("list_status", FT_StatusName(st));
        EXPECT_EQ(n, 0u);
        FT_DEVICE_LIST_INFO_NODE table[20] = {};
        n = 20;
        EXPECT_EQ(FT_GetDeviceInfoList(table, &n), FT_OK);
        EXPECT_EQ(n, 0u);
        FT_HANDLE h = 0;
        EXPECT_EQ(FT_Open(0, &h), FT_DEVICE_NOT_FOUND);
        EXPECT_EQ(h, FT_NOT_OPEN);
    }
}

TEST(RealLibftdi, EveryHandleCallWithTheNotOpenHandleFails) {
    std::uint8_t bytes[4] = {};
    std::uint32_t a = 0, b = 0, c = 0;
    const FT_HANDLE h = FT_NOT_OPEN;
    const FT_STATUS statuses[] = {
        FT_Close(h),
        FT_CyclePort(h),
        FT_Read(h, bytes, 1, &a),
        FT_Write(h, bytes, 1, &a),
        FT_GetQueueStatus(h, &a),
        FT_GetStatus(h, &a, &b, &c),
        FT_Purge(h, FT_PURGE_RX | FT_PURGE_TX),
        FT_ResetDevice(h),
        FT_SetBaudRate(h, 921600),
        FT_SetBitMode(h, 0, FT_BITMODE_MPSSE),
        FT_GetBitMode(h, bytes),
        FT_SetUSBParameters(h, 256, 256),
        FT_SetChars(h, 0, 0, 0, 0),
        FT_SetTimeouts(h, 3000, 3000),
        FT_SetLatencyTimer(h, 2),
        FT_SetFlowControl(h, FT_FLOW_NONE, 0, 0),
        FT_SetBreakOff(h),
        FT_GetDriverVersion(h, &a),
    };
    for (std::size_t i = 0; i < std::size(statuses); ++i) {
        EXPECT_EQ(statuses[i], FT_INVALID_HANDLE) << "call " << i;
    }
}

TEST(RealLibftdi, LibraryVersionIsTheInstalledLibftdi) {
    std::uint32_t v = 0;
    ASSERT_EQ(FT_GetLibraryVersion(&v), FT_OK);
    EXPECT_EQ(v >> 8, 0x000105u);  // libftdi1 1.5, the version this program is built on
}

}  // namespace
