// The contract every backend of the bridge API keeps with the program, whatever library it
// stands on: run through each door of the bench (the virtual board's own backend, libftdi1 on
// the libusb stand-in, the Windows backend on the virtual ftd2xx.dll). It calls the bridge
// API directly; the program does not run.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/d2xx/d2xx.h"
#include "tests/app/program_scenario.h"

namespace veld::test {
namespace {

std::vector<FT_DEVICE_LIST_INFO_NODE> listed() {
    std::uint32_t n = 0;
    EXPECT_EQ(FT_CreateDeviceInfoList(&n), FT_OK);
    std::vector<FT_DEVICE_LIST_INFO_NODE> nodes(20);
    std::uint32_t filled = static_cast<std::uint32_t>(nodes.size());
    EXPECT_EQ(FT_GetDeviceInfoList(nodes.data(), &filled), FT_OK);
    nodes.resize(filled);
    return nodes;
}

FT_HANDLE open_first() {
    static_cast<void>(listed());
    FT_HANDLE h = FT_NOT_OPEN;
    EXPECT_EQ(FT_Open(0, &h), FT_OK);
    return h;
}

FT_STATUS queue_status(FT_HANDLE h) {
    std::uint32_t rx = 0;
    return FT_GetQueueStatus(h, &rx);
}

class BridgeContract : public ProgramScenario {};

TEST_F(BridgeContract, HandlesAndStatusesAreTheSameOnEveryBackend) {
    struct Row {
        const char* name;
        std::function<void()> check;
    };
    const Row rows[] = {
        {"a closed handle is invalid, and closing it again too",
         [] {
             const FT_HANDLE h = open_first();
             ASSERT_EQ(FT_Close(h), FT_OK);
             EXPECT_EQ(queue_status(h), FT_INVALID_HANDLE);
             EXPECT_EQ(FT_Close(h), FT_INVALID_HANDLE);
         }},
        {"a closed handle stays invalid after a new open",
         [] {
             const FT_HANDLE first = open_first();
             ASSERT_EQ(FT_Close(first), FT_OK);
             const FT_HANDLE second = open_first();
             EXPECT_NE(second, first);
             EXPECT_EQ(queue_status(first), FT_INVALID_HANDLE);
             EXPECT_EQ(queue_status(second), FT_OK);
             EXPECT_EQ(FT_Close(second), FT_OK);
         }},
        {"the list names our handle, with the open flag and no location",
         [] {
             const FT_HANDLE h = open_first();
             const auto nodes = listed();
             ASSERT_FALSE(nodes.empty());
             EXPECT_NE(nodes[0].Flags & FT_FLAGS_OPENED, 0u);
             EXPECT_EQ(nodes[0].ftHandle, h);
             EXPECT_EQ(nodes[0].LocId, 0u);
             EXPECT_EQ(FT_Close(h), FT_OK);
             const auto after = listed();
             ASSERT_FALSE(after.empty());
             EXPECT_EQ(after[0].Flags & FT_FLAGS_OPENED, 0u);
             EXPECT_EQ(after[0].ftHandle, 0);
             EXPECT_NE(after[0].LocId, 0u);
         }},
        {"a pulled bridge's handle fails until it is closed",
         [] {
             const FT_HANDLE h = open_first();
             door_bench().unplug(door_bench().board_bridge().value_or(-1));
             const FT_STATUS s = queue_status(h);
             EXPECT_NE(s, FT_OK);
             EXPECT_NE(s, FT_INVALID_HANDLE) << "the handle is ours until it is closed";
             // libftdi1 tells the failed release of the interface; the handle goes either way.
             const FT_STATUS closed = FT_Close(h);
             EXPECT_TRUE(closed == FT_OK || closed == FT_IO_ERROR) << closed;
             EXPECT_EQ(queue_status(h), FT_INVALID_HANDLE);
         }},
        {"the not-open handle fails and does nothing",
         [] {
             EXPECT_EQ(queue_status(FT_NOT_OPEN), FT_INVALID_HANDLE);
             EXPECT_EQ(FT_Close(FT_NOT_OPEN), FT_INVALID_HANDLE);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bench().reset();
        row.check();
    }
}

}  // namespace
}  // namespace veld::test
