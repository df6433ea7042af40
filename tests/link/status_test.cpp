// Pin status and version reports of the bridge.

#include "link/status.h"

#include <gtest/gtest.h>

#include "bus/setup.h"
#include "link/discovery.h"
#include "link/link_state.h"
#include "platform/rte/headless.h"
#include "tests/support/scenario.h"

namespace {

namespace headless = veld::rte::headless;
using LinkStatus = veld::test::Scenario;

// Builds a fault rule that makes the named bridge call return status, an I/O error unless another
// is given.
veld::sim::FaultRule failing(const char* op, FT_STATUS status = FT_IO_ERROR) {
    veld::sim::FaultRule rule;
    rule.op = op;
    rule.status = status;
    rule.times = 0;
    return rule;
}

TEST_F(LinkStatus, PinLevelsOfAConnectedBoard) {
    ASSERT_EQ(init_usb(), 1);
    init_SPI();
    open_debug_log();
    // The report must equal the bench's own pin levels cut to the low byte, and a healthy read
    // logs nothing.
    const int levels = usbStat();
    EXPECT_EQ(levels, bench().pin_levels(board_bridge()) & 0xFF);
    // Idle: SCK and SDO low, every chip select high.
    EXPECT_EQ(levels & 0xFB, 0xF8);
    EXPECT_EQ(debug_log(), "");
}

TEST_F(LinkStatus, AFailedPinReadGivesAllHighAndReportsOnlyWhileTheBoardIsAttached) {
    ASSERT_EQ(init_usb(), 1);
    open_debug_log();
    // Reading the pins through FT_GetBitMode now fails, so usbStat falls back to 255, every pin
    // high.
    bench().faults().add(failing("FT_GetBitMode"));
    EXPECT_EQ(usbStat(), 255);
    EXPECT_EQ(debug_log(), "USB status read fail.\n");

    // With the board gone the read still gives 255, but the log must keep its single line.
    bench().unplug(board_bridge());
    EXPECT_EQ(usbStat(), 255);
    EXPECT_EQ(debug_log(), "USB status read fail.\n") << "no second report without the board";
}

TEST_F(LinkStatus, VersionsAreReportedAsHexadecimalParts) {
    veld::sim::BenchOptions options = bench().options();
    // Each byte prints as hex digits with leading zeros dropped: 0x00030216 gives 3.2.16, and
    // 0x00021236 gives 2.12.36 followed by the raw value.
    options.library_version = 0x00030216;
    options.driver_version = 0x00021236;
    bench().set_options(options);
    ASSERT_EQ(init_usb(), 1);
    open_debug_log();
    readDriverVer();
    EXPECT_EQ(debug_log(),
              "D2xx DLL Version Number: 3.2.16\n"
              "Driver version = 2.12.36(0x21236)\n");
    EXPECT_TRUE(headless::popups().empty());
}

TEST_F(LinkStatus, VersionReadFailures) {
    open_debug_log();
    bench().faults().add(failing("FT_GetLibraryVersion"));
    readDriverVer();  // no bridge open: the driver version cannot be read either
    // The library version failure appears as a popup, while the driver version failure goes only
    // to the debug log.
    ASSERT_EQ(headless::popups().size(), 1u);
    EXPECT_EQ(headless::popups()[0].title, "Error");
    EXPECT_EQ(headless::popups()[0].text, "Error reading library version\n");
    EXPECT_EQ(debug_log(), "Error reading driver version\n");
}

}  // namespace
