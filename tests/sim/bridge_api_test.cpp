// The bridge API on the bench: enumeration, open and close, stale handles, queues, settings.

#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "sim_test_support.h"

namespace veld::sim::test {
namespace {

class BridgeApiTest : public SimTest {
  protected:
    std::vector<FT_DEVICE_LIST_INFO_NODE> list(std::uint32_t capacity) {
        std::uint32_t n = 0;
        EXPECT_EQ(FT_CreateDeviceInfoList(&n), FT_OK);
        std::vector<FT_DEVICE_LIST_INFO_NODE> nodes(capacity + 1);
        std::memset(nodes.data(), 0xEE, nodes.size() * sizeof(FT_DEVICE_LIST_INFO_NODE));
        std::uint32_t count = capacity;
        EXPECT_EQ(FT_GetDeviceInfoList(nodes.data(), &count), FT_OK);
        // The record past the capacity must be untouched.
        const auto* guard = reinterpret_cast<const unsigned char*>(&nodes[capacity]);
        for (std::size_t i = 0; i < sizeof(FT_DEVICE_LIST_INFO_NODE); ++i) {
            EXPECT_EQ(guard[i], 0xEE) << "written past the capacity";
        }
        nodes.resize(count);
        return nodes;
    }
    static std::string text(const char* field, std::size_t size) {
        return std::string(field, strnlen(field, size));
    }
};

TEST_F(BridgeApiTest, DefaultBenchIsOneFt232hCarryingTheBoard) {
    const auto nodes = list(20);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(text(nodes[0].Description, 64), "VELD_5170-EV");
    EXPECT_EQ(text(nodes[0].SerialNumber, 16), "TV5170A7");
    EXPECT_EQ(nodes[0].Type, FT_DEVICE_232H);
    EXPECT_EQ(nodes[0].ID, 0x04036014u);
    EXPECT_EQ(nodes[0].Flags, FT_FLAGS_HISPEED);
    EXPECT_NE(nodes[0].LocId, 0u);
    EXPECT_EQ(nodes[0].ftHandle, 0);
    EXPECT_TRUE(bench().switch_state(board()).has_value());
}

TEST_F(BridgeApiTest, TwentyFiveBridgesListInOrderWithinTheCapacity) {
    bench().clear();
    for (int i = 0; i < 25; ++i) {
        BridgeSpec s;
        s.serial = "SN" + std::to_string(i);
        s.description = i == 22 ? "VELD_5170-EV" : "Other bridge";
        s.board = i == 22;
        bench().add_bridge(s);
    }
    std::uint32_t n = 0;
    ASSERT_EQ(FT_CreateDeviceInfoList(&n), FT_OK);
    EXPECT_EQ(n, 25u);
    const auto nodes = list(20);
    ASSERT_EQ(nodes.size(), 20u);
    std::set<std::uint32_t> locations;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(text(nodes[i].SerialNumber, 16), "SN" + std::to_string(i));
        locations.insert(nodes[i].LocId);
    }
    EXPECT_EQ(locations.size(), 20u) << "every bridge has its own location";
    const auto all = list(25);
    EXPECT_EQ(text(all[22].Description, 64), "VELD_5170-EV");
}

TEST_F(BridgeApiTest, Ft2232hListsOneNodePerChannel) {
    bench().clear();
    BridgeSpec s;
    s.type = FT_DEVICE_2232H;
    s.serial = "ABCDEFGHIJKLMNO";  // 15 characters: with the letter the field has no NUL
    s.description = "Dual RS232-HS";
    const BridgeId id = bench().add_bridge(s);
    const auto nodes = list(20);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(std::string(nodes[0].SerialNumber, 16), "ABCDEFGHIJKLMNOA");
    EXPECT_EQ(std::string(nodes[1].SerialNumber, 16), "ABCDEFGHIJKLMNOB");
    EXPECT_EQ(text(nodes[0].Description, 64), "Dual RS232-HS A");
    EXPECT_EQ(text(nodes[1].Description, 64), "Dual RS232-HS B");
    for (const auto& n : nodes) {
        EXPECT_EQ(n.Type, FT_DEVICE_2232H);
        EXPECT_EQ(n.ID, 0x04036010u);
    }
    EXPECT_NE(nodes[0].LocId, nodes[1].LocId);

    // Channel B is a bridge of its own: open both; only A reaches the board.
    FT_HANDLE a = FT_NOT_OPEN;
    FT_HANDLE b = FT_NOT_OPEN;
    ASSERT_EQ(FT_Open(0, &a), FT_OK);
    ASSERT_EQ(FT_Open(1, &b), FT_OK);
    for (FT_HANDLE h : {a, b}) {
        ASSERT_EQ(FT_SetBitMode(h, 0, FT_BITMODE_MPSSE), FT_OK);
        write(h, cat({kSetup, write_frame(h == a ? 0x11 : 0x22)}));
    }
    EXPECT_EQ(bench().switch_state(id), 0x11);

    BenchOptions o = bench().options();
    o.channel_suffix_on_description = false;
    bench().set_options(o);
    EXPECT_EQ(text(list(20)[1].Description, 64), "Dual RS232-HS");
}

TEST_F(BridgeApiTest, HandleFieldAndOpenFlag) {
    bench().set_handle_field(board(), -1);
    EXPECT_EQ(list(20)[0].ftHandle, -1);
    FT_HANDLE h = FT_NOT_OPEN;
    ASSERT_EQ(FT_Open(0, &h), FT_OK);
    EXPECT_GT(h, 0);
    const auto nodes = list(20);
    EXPECT_EQ(nodes[0].ftHandle, h);
    EXPECT_EQ(nodes[0].Flags, FT_FLAGS_HISPEED | FT_FLAGS_OPENED);
    EXPECT_EQ(nodes[0].LocId, 0u) << "the driver gives no location for a device open";
    EXPECT_STREQ(nodes[0].Description, "VELD_5170-EV") << "but its own open bridge's texts";
    FT_HANDLE again = FT_NOT_OPEN;
    EXPECT_EQ(FT_Open(0, &again), FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(again, FT_NOT_OPEN);
}

TEST_F(BridgeApiTest, BridgeOpenElsewhereShowsOnlyTheFlag) {
    bench().set_open_elsewhere(board(), true);
    const auto nodes = list(20);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].Flags, FT_FLAGS_OPENED);
    EXPECT_EQ(nodes[0].LocId, 0u);
    EXPECT_EQ(text(nodes[0].Description, 64), "");
    EXPECT_EQ(text(nodes[0].SerialNumber, 16), "");
    FT_HANDLE h = FT_NOT_OPEN;
    EXPECT_EQ(FT_Open(0, &h), FT_DEVICE_NOT_OPENED);
}

TEST_F(BridgeApiTest, OpenTakesTheIndexInTheBridgesAttachedAtTheCall) {
    // As the driver does: FT_Open needs no list taken first, and a plug or unplug since the
    // last list shifts the index; the list itself stays as it was until the next one.
    FT_HANDLE h = FT_NOT_OPEN;
    ASSERT_EQ(FT_Open(0, &h), FT_OK);
    ASSERT_EQ(FT_Close(h), FT_OK);

    BridgeSpec converter;
    converter.description = "USB Serial Converter";
    converter.serial = "FT9Z0001";
    converter.board = false;
    const BridgeId other = bench().add_bridge(converter);
    bench().unplug(other);
    std::uint32_t n = 0;
    ASSERT_EQ(FT_CreateDeviceInfoList(&n), FT_OK);
    ASSERT_EQ(n, 1u);
    bench().unplug(board());
    bench().plug(other);
    FT_DEVICE_LIST_INFO_NODE node{};
    std::uint32_t count = 1;
    ASSERT_EQ(FT_GetDeviceInfoList(&node, &count), FT_OK);
    EXPECT_STREQ(node.Description, "VELD_5170-EV") << "the list stays until the next one";
    ASSERT_EQ(FT_Open(0, &h), FT_OK);
    std::uint32_t type = 0, id = 0;
    char serial[16] = {};
    char description[64] = {};
    ASSERT_EQ(FT_GetDeviceInfo(h, &type, &id, serial, description, nullptr), FT_OK);
    EXPECT_STREQ(description, "USB Serial Converter") << "the open reached the bridge now at 0";
    EXPECT_STREQ(serial, "FT9Z0001");
    EXPECT_EQ(type, FT_DEVICE_232H);
    EXPECT_EQ(id, 0x04036014u);
    EXPECT_EQ(FT_Open(1, &h), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(FT_Open(-1, &h), FT_DEVICE_NOT_FOUND);
}

/// Every call that takes a handle, with harmless arguments.
const std::vector<std::pair<const char*, std::function<FT_STATUS(FT_HANDLE)>>>& handle_calls() {
    static const std::vector<std::pair<const char*, std::function<FT_STATUS(FT_HANDLE)>>> calls = {
        {"FT_Write",
         [](FT_HANDLE h) {
             const std::uint8_t b[] = {0x81};
             std::uint32_t n = 99;
             const FT_STATUS s = FT_Write(h, b, 1, &n);
             EXPECT_EQ(n, 0u);
             return s;
         }},
        {"FT_Read",
         [](FT_HANDLE h) {
             std::uint8_t b[1];
             std::uint32_t n = 99;
             const FT_STATUS s = FT_Read(h, b, 1, &n);
             EXPECT_EQ(n, 0u);
             return s;
         }},
        {"FT_GetQueueStatus",
         [](FT_HANDLE h) {
             std::uint32_t n = 0;
             return FT_GetQueueStatus(h, &n);
         }},
        {"FT_GetStatus",
         [](FT_HANDLE h) {
             std::uint32_t a = 0, b = 0, c = 0;
             return FT_GetStatus(h, &a, &b, &c);
         }},
        {"FT_Purge", [](FT_HANDLE h) { return FT_Purge(h, FT_PURGE_RX | FT_PURGE_TX); }},
        {"FT_ResetDevice", [](FT_HANDLE h) { return FT_ResetDevice(h); }},
        {"FT_SetBaudRate", [](FT_HANDLE h) { return FT_SetBaudRate(h, 921600); }},
        {"FT_SetBitMode", [](FT_HANDLE h) { return FT_SetBitMode(h, 0, 2); }},
        {"FT_GetBitMode",
         [](FT_HANDLE h) {
             std::uint8_t p = 0;
             return FT_GetBitMode(h, &p);
         }},
        {"FT_SetUSBParameters", [](FT_HANDLE h) { return FT_SetUSBParameters(h, 256, 256); }},
        {"FT_SetChars", [](FT_HANDLE h) { return FT_SetChars(h, 0, 0, 0, 0); }},
        {"FT_SetTimeouts", [](FT_HANDLE h) { return FT_SetTimeouts(h, 3000, 3000); }},
        {"FT_SetLatencyTimer", [](FT_HANDLE h) { return FT_SetLatencyTimer(h, 2); }},
        {"FT_SetFlowControl", [](FT_HANDLE h) { return FT_SetFlowControl(h, 0, 0, 0); }},
        {"FT_SetBreakOff", [](FT_HANDLE h) { return FT_SetBreakOff(h); }},
        {"FT_GetDriverVersion",
         [](FT_HANDLE h) {
             std::uint32_t v = 0;
             return FT_GetDriverVersion(h, &v);
         }},
        {"FT_GetDeviceInfo",
         [](FT_HANDLE h) {
             std::uint32_t type = 0, id = 0;
             char serial[16] = {};
             char description[64] = {};
             return FT_GetDeviceInfo(h, &type, &id, serial, description, nullptr);
         }},
        {"FT_CyclePort", [](FT_HANDLE h) { return FT_CyclePort(h); }},
    };
    return calls;
}

TEST_F(BridgeApiTest, NotOpenAndUnknownHandlesFailAndDoNothing) {
    const FT_HANDLE h = open_setup();
    write(h, {0x81});
    settle();
    for (FT_HANDLE bad : {FT_NOT_OPEN, 0, h + 1000}) {
        for (const auto& [name, call] : handle_calls()) {
            SCOPED_TRACE(std::string(name) + " on " + std::to_string(bad));
            EXPECT_EQ(call(bad), FT_INVALID_HANDLE);
        }
        EXPECT_EQ(FT_Close(bad), FT_INVALID_HANDLE);
    }
    EXPECT_EQ(queued(h), 1u) << "the open handle's queue is untouched";
    EXPECT_EQ(bench().switch_state(board()), 0x00);
}

TEST_F(BridgeApiTest, UnpluggedBridgesHandlesFailUntilClosed) {
    for (const auto& [name, call] : handle_calls()) {
        SCOPED_TRACE(name);
        bench().reset();
        const FT_HANDLE h = open_setup();
        bench().unplug(board());
        EXPECT_EQ(call(h), FT_IO_ERROR);
        bench().plug(board());
        EXPECT_EQ(call(h), FT_IO_ERROR) << "a replugged bridge needs a new open";
        EXPECT_EQ(FT_Close(h), FT_OK);
        EXPECT_EQ(FT_Close(h), FT_INVALID_HANDLE);
        EXPECT_EQ(call(h), FT_INVALID_HANDLE);
        const FT_HANDLE h2 = open();
        EXPECT_NE(h2, h);
        EXPECT_EQ(FT_Close(h2), FT_OK);
    }
}

TEST_F(BridgeApiTest, HandlesArePositiveAndNeverReused) {
    std::set<FT_HANDLE> seen;
    for (int i = 0; i < 5; ++i) {
        const FT_HANDLE h = open();
        EXPECT_GT(h, 0);
        EXPECT_TRUE(seen.insert(h).second);
        ASSERT_EQ(FT_Close(h), FT_OK);
        if (i == 2)
            bench().reset();
    }
}

TEST_F(BridgeApiTest, CyclePortPowersTheBridgeUpAndLeavesTheHandleStale) {
    const FT_HANDLE h = open_setup();
    write(h, write_frame(0x05));
    ASSERT_EQ(FT_CyclePort(h), FT_OK);
    EXPECT_EQ(bench().switch_state(board()), 0x00);
    std::uint32_t n = 0;
    EXPECT_EQ(FT_GetQueueStatus(h, &n), FT_IO_ERROR);
    EXPECT_EQ(FT_Close(h), FT_OK);
    const FT_HANDLE h2 = open();
    EXPECT_NE(h2, h);
}

TEST_F(BridgeApiTest, ReadWaitsForTheTimeOutInVirtualTime) {
    const FT_HANDLE h = open_setup();
    write(h, {0x81});
    Duration start = clock_.now();
    EXPECT_EQ(read(h, 4), Bytes{0xF8});
    EXPECT_EQ(clock_.now() - start, std::chrono::milliseconds(300)) << "default time-out";

    ASSERT_EQ(FT_SetTimeouts(h, 3000, 3000), FT_OK);
    start = clock_.now();
    EXPECT_TRUE(read(h, 1).empty()) << "FT_OK with no byte";
    EXPECT_EQ(clock_.now() - start, std::chrono::milliseconds(3000));

    // A read that the answers can fill returns as soon as they are complete and the driver
    // has them: 16 us at 1 MHz, sent at once, then one USB transfer.
    const TransferDelayRule& delay = bench().options().usb_delay;
    write(h, {0x20, 0x01, 0x00, 0x87});
    start = clock_.now();
    EXPECT_EQ(read(h, 2).size(), 2u);
    EXPECT_LE(clock_.now() - start, std::chrono::microseconds(16) + delay.fixed + delay.random);
}

TEST_F(BridgeApiTest, AnswersReachTheDriversQueueAfterAUsbTransfer) {
    using std::chrono::microseconds;
    using std::chrono::milliseconds;
    struct Row {
        const char* name;
        TransferDelayRule rule;
        Duration earliest;  ///< no answer is counted before this, after Send Immediate
        Duration latest;    ///< every answer is counted by this
    };
    const Row rows[] = {
        {"the default: a few hundred microseconds", TransferDelayRule{}, microseconds(150),
         microseconds(450)},
        {"fixed only", TransferDelayRule{.fixed = microseconds(700), .random = {}},
         microseconds(700), microseconds(700)},
        {"every answer late by milliseconds",
         TransferDelayRule{
             .fixed = microseconds(100), .random = {}, .late_chance = 1.0, .late = milliseconds(4)},
         microseconds(4100), microseconds(4100)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bench().reset();
        BenchOptions o = bench().options();
        o.usb_delay = row.rule;
        bench().set_options(o);
        const FT_HANDLE h = open_setup();
        for (int i = 0; i < 20; ++i) {
            write(h, {0x81, 0x87});  // the answer leaves the chip within a microsecond
            const Duration asked = clock_.now();
            clock_.advance(row.earliest - microseconds(1));
            EXPECT_EQ(queued(h), 0u);
            // The engine may still be a few microseconds into the set-up when asked.
            clock_.advance_to(asked + row.latest + microseconds(20));
            EXPECT_EQ(queued(h), 1u);
            EXPECT_EQ(read(h, 1).size(), 1u);
        }
    }
}

TEST_F(BridgeApiTest, SomeAnswersAreLateAsTheRuleSays) {
    BenchOptions o = bench().options();
    o.usb_delay = TransferDelayRule{
        .fixed = {}, .random = {}, .late_chance = 0.25, .late = std::chrono::milliseconds(3)};
    bench().set_options(o);
    const FT_HANDLE h = open_setup();
    int late = 0;
    constexpr int kAnswers = 400;
    for (int i = 0; i < kAnswers; ++i) {
        write(h, {0x81, 0x87});
        clock_.advance(std::chrono::microseconds(10));
        if (queued(h) == 0) {
            ++late;
            clock_.advance(std::chrono::milliseconds(3));
        }
        EXPECT_EQ(read(h, 1).size(), 1u);
    }
    // A quarter of 400, drawn: well within 60 to 140.
    EXPECT_GT(late, 60);
    EXPECT_LT(late, 140);
}

TEST_F(BridgeApiTest, QueueStatusPurgeAndReset) {
    const FT_HANDLE h = open_setup();
    write(h, {0x81, 0x83, 0x81});
    settle();
    EXPECT_EQ(queued(h), 3u);
    std::uint32_t rx = 0, tx = 9, ev = 9;
    ASSERT_EQ(FT_GetStatus(h, &rx, &tx, &ev), FT_OK);
    EXPECT_EQ(rx, 3u);
    EXPECT_EQ(tx, 0u);
    EXPECT_EQ(ev, 0u);
    ASSERT_EQ(FT_Purge(h, FT_PURGE_TX), FT_OK);
    EXPECT_EQ(queued(h), 3u);
    ASSERT_EQ(FT_Purge(h, FT_PURGE_RX), FT_OK);
    EXPECT_EQ(queued(h), 0u);
    write(h, {0x81});
    settle();
    ASSERT_EQ(FT_ResetDevice(h), FT_OK);
    EXPECT_EQ(queued(h), 0u);
    // The reset keeps MPSSE mode and the pins.
    write(h, {0x81});
    EXPECT_EQ(read(h, 1), Bytes{0xF8});
}

TEST_F(BridgeApiTest, SettingsAreCheckedAndKept) {
    const FT_HANDLE h = open();
    struct Case {
        const char* name;
        std::function<FT_STATUS()> call;
        FT_STATUS expected;
    };
    const Case cases[] = {
        {"latency 1 ms", [&] { return FT_SetLatencyTimer(h, 1); }, FT_INVALID_PARAMETER},
        {"latency 2 ms", [&] { return FT_SetLatencyTimer(h, 2); }, FT_OK},
        {"baud 0", [&] { return FT_SetBaudRate(h, 0); }, FT_INVALID_BAUD_RATE},
        {"baud 921600", [&] { return FT_SetBaudRate(h, 921600); }, FT_OK},
        {"USB size 100", [&] { return FT_SetUSBParameters(h, 100, 256); }, FT_INVALID_PARAMETER},
        {"USB size 256", [&] { return FT_SetUSBParameters(h, 256, 256); }, FT_OK},
        {"flow 0x123", [&] { return FT_SetFlowControl(h, 0x123, 0, 0); }, FT_INVALID_PARAMETER},
        {"bit mode 3", [&] { return FT_SetBitMode(h, 0, 3); }, FT_INVALID_PARAMETER},
        {"bit mode 2", [&] { return FT_SetBitMode(h, 0, 2); }, FT_OK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.name;
    const HandleSettings& s = bench().bridge(board())->channel(0).settings;
    EXPECT_EQ(s.latency_ms, 2);
    EXPECT_EQ(s.baud, 921600u);
    EXPECT_EQ(s.usb_in, 256u);
    EXPECT_EQ(s.bit_mode, FT_BITMODE_MPSSE);
    // A new open starts from the defaults, except the chip's own bit mode.
    ASSERT_EQ(FT_Close(h), FT_OK);
    static_cast<void>(open());  // the handle is not needed: the settings are read directly
    const HandleSettings& fresh = bench().bridge(board())->channel(0).settings;
    EXPECT_EQ(fresh.latency_ms, 16);
    EXPECT_EQ(fresh.read_timeout_ms, 300u);
    EXPECT_EQ(fresh.bit_mode, FT_BITMODE_MPSSE);
}

TEST_F(BridgeApiTest, VersionWords) {
    std::uint32_t v = 0;
    ASSERT_EQ(FT_GetLibraryVersion(&v), FT_OK);
    EXPECT_EQ(v, 0x00030216u);
    EXPECT_EQ(FT_GetLibraryVersion(nullptr), FT_INVALID_PARAMETER);
    BenchOptions o = bench().options();
    o.library_version = 0x00030115;
    o.driver_version = 0x00020C1A;
    bench().set_options(o);
    ASSERT_EQ(FT_GetLibraryVersion(&v), FT_OK);
    EXPECT_EQ(v, 0x00030115u);
    EXPECT_EQ(FT_GetDriverVersion(FT_NOT_OPEN, &v), FT_INVALID_HANDLE);
    ASSERT_EQ(FT_GetDriverVersion(open(), &v), FT_OK);
    EXPECT_EQ(v, 0x00020C1Au);
}

TEST_F(BridgeApiTest, TimedEventsUnplugDuringARead) {
    const FT_HANDLE h = open_setup();
    bench().add_event(
        TimedEvent{clock_.now() + std::chrono::milliseconds(100), PlugAction::Unplug, board()});
    std::uint8_t buf[1];
    std::uint32_t n = 0;
    EXPECT_EQ(FT_Read(h, buf, 1, &n), FT_IO_ERROR);
    EXPECT_EQ(clock_.now(), std::chrono::milliseconds(100));
    bench().add_event(
        TimedEvent{clock_.now() + std::chrono::milliseconds(50), PlugAction::Plug, board()});
    clock_.advance(std::chrono::milliseconds(60));
    std::uint32_t count = 0;
    ASSERT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
    EXPECT_EQ(count, 1u);
}

}  // namespace
}  // namespace veld::sim::test
