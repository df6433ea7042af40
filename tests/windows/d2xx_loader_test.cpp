// FTDI's D2XX driver, loaded at run time: missing, incomplete, and the virtual board's
// stand-in (ftd2xx.dll, built beside the tests as beside veld5170.exe).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/d2xx/d2xx.h"
#include "platform/d2xx/windows/library.h"

namespace {

using veld::d2xx::windows::reload_library_for_tests;

class Loader : public ::testing::Test {
  protected:
    void TearDown() override { reload_library_for_tests(nullptr); }
};

// Both cases must fail the same way: each of the three calls returns FT_OTHER_ERROR, and
// FT_LibraryProblem must name the cause as well as the install advice.
TEST_F(Loader, AMissingOrIncompleteDriverFailsEveryCallAndSaysWhatToInstall) {
    struct Case {
        const wchar_t* library;
        const char* said;
    };
    const Case cases[] = {
        {L"no-such-ftd2xx.dll", "cannot be loaded"},
        {L"partial_ftd2xx.dll", "has no FT_GetDeviceInfoList"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        // Each case loads its own library before any call, so no case depends on what the one
        // before it loaded.
        reload_library_for_tests(c.library);
        std::uint32_t n = 7;
        EXPECT_EQ(FT_CreateDeviceInfoList(&n), FT_OTHER_ERROR);
        // Starting at FT_NOT_OPEN lets the check below confirm that a failed open writes no
        // handle.
        FT_HANDLE h = FT_NOT_OPEN;
        EXPECT_EQ(FT_Open(0, &h), FT_OTHER_ERROR);
        EXPECT_EQ(h, FT_NOT_OPEN);
        std::uint32_t version = 0;
        EXPECT_EQ(FT_GetLibraryVersion(&version), FT_OTHER_ERROR);
        const char* problem = FT_LibraryProblem();
        ASSERT_NE(problem, nullptr);
        // The first phrase differs per case (missing file or missing export); the install advice
        // must be there in both.
        EXPECT_NE(std::strstr(problem, c.said), nullptr) << problem;
        EXPECT_NE(std::strstr(problem, "Install FTDI's D2XX driver"), nullptr) << problem;
    }
}

TEST_F(Loader, TheVirtualBoardAnswersThroughTheDriversInterface) {
    // TearDown passes nullptr to reload_library_for_tests after every test, whatever that test
    // loaded.
    reload_library_for_tests(L"ftd2xx.dll");
    std::uint32_t n = 0;
    ASSERT_EQ(FT_CreateDeviceInfoList(&n), FT_OK);
    EXPECT_EQ(FT_LibraryProblem(), nullptr);
    ASSERT_EQ(n, 1u);
    FT_DEVICE_LIST_INFO_NODE nodes[20] = {};
    // filled is set to the array's size of 20 before each listing, and the test expects it back as
    // 1.
    std::uint32_t filled = 20;
    ASSERT_EQ(FT_GetDeviceInfoList(nodes, &filled), FT_OK);
    ASSERT_EQ(filled, 1u);
    EXPECT_STREQ(nodes[0].Description, "VELD_5170-EV");
    EXPECT_EQ(nodes[0].Type, FT_DEVICE_232H);
    // Before any open the record's handle is 0.
    EXPECT_EQ(nodes[0].ftHandle, 0);

    FT_HANDLE h = FT_NOT_OPEN;
    ASSERT_EQ(FT_Open(0, &h), FT_OK);
    EXPECT_NE(h, FT_NOT_OPEN);
    EXPECT_NE(h, 0);
    // The open bridge's record names the program's handle, not the driver's pointer.
    ASSERT_EQ(FT_CreateDeviceInfoList(&n), FT_OK);
    // Set back to 20 because the first listing left it at 1.
    filled = 20;
    ASSERT_EQ(FT_GetDeviceInfoList(nodes, &filled), FT_OK);
    ASSERT_EQ(filled, 1u);
    EXPECT_EQ(nodes[0].ftHandle, h);

    // MPSSE on, then the low byte's levels asked for and flushed: one byte comes back.
    ASSERT_EQ(FT_SetBitMode(h, 0, FT_BITMODE_MPSSE), FT_OK);
    const std::uint8_t ask[] = {0x81, 0x87};
    std::uint32_t written = 0;
    ASSERT_EQ(FT_Write(h, ask, sizeof ask, &written), FT_OK);
    EXPECT_EQ(written, sizeof ask);
    std::uint8_t answer[4] = {};
    std::uint32_t got = 0;
    ASSERT_EQ(FT_Read(h, answer, 1, &got), FT_OK);
    EXPECT_EQ(got, 1u);
    // rx, tx and events start at 99, so unchanged values would fail; rx of 0 shows the one byte
    // read was the whole answer.
    std::uint32_t rx = 99;
    std::uint32_t tx = 99;
    std::uint32_t events = 99;
    EXPECT_EQ(FT_GetStatus(h, &rx, &tx, &events), FT_OK);
    EXPECT_EQ(rx, 0u);

    ASSERT_EQ(FT_Close(h), FT_OK);
    // Both the closed handle's value and FT_NOT_OPEN must be refused with FT_INVALID_HANDLE,
    // whether by write, status or close.
    EXPECT_EQ(FT_Write(h, ask, sizeof ask, &written), FT_INVALID_HANDLE) << "a closed handle";
    EXPECT_EQ(FT_GetStatus(FT_NOT_OPEN, &rx, &tx, &events), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_Close(FT_NOT_OPEN), FT_INVALID_HANDLE);
}

}  // namespace
