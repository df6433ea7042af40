// The traffic record and its JSON Lines export.

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "sim_test_support.h"

namespace veld::sim::test {
namespace {

class TrafficTest : public SimTest {
  protected:
    std::string temp(const char* name) {
        return ::testing::TempDir() + "veld_sim_" + std::to_string(::getpid()) + "_" + name;
    }
    static std::vector<std::string> lines(const std::string& path) {
        std::ifstream in(path);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);)
            out.push_back(l);
        return out;
    }
    static double t_of(const std::string& line) {
        EXPECT_EQ(line.rfind("{\"t\":", 0), 0u) << line;
        return std::stod(line.substr(5));
    }
};

TEST_F(TrafficTest, EveryCallIsOneJsonLine) {
    clock_.advance(std::chrono::seconds(5));
    bench().reset();  // times count from here
    const FT_HANDLE h = open_setup();
    clock_.advance(std::chrono::milliseconds(3));
    write(h, kWrite05);
    write(h, kRead1);
    clock_.advance(std::chrono::milliseconds(3));
    EXPECT_EQ(read(h, 1), Bytes{0x05});
    std::uint32_t n = 0;
    EXPECT_EQ(FT_GetQueueStatus(FT_NOT_OPEN, &n), FT_INVALID_HANDLE);

    const std::string path = temp("log.jsonl");
    ASSERT_TRUE(bench().write_log(path));
    const auto l = lines(path);
    // List, open, two bit modes, set-up, write, read frame, read, the failed status call.
    ASSERT_EQ(l.size(), 9u);
    EXPECT_NE(l[0].find("\"op\":\"FT_CreateDeviceInfoList\""), std::string::npos);
    EXPECT_NE(l[0].find("\"count\":1"), std::string::npos);
    EXPECT_NE(l[5].find("\"op\":\"FT_Write\""), std::string::npos);
    EXPECT_NE(l[5].find("\"requested\":19,\"written\":19,"
                        "\"data\":\"80F0FB820FCF1100000582"
                        "0FCF80F8FB820FCF\""),
              std::string::npos)
        << l[5];
    EXPECT_NE(l[7].find("\"op\":\"FT_Read\""), std::string::npos);
    EXPECT_NE(l[7].find("\"requested\":1,\"read\":1,\"data\":\"05\""), std::string::npos);
    EXPECT_NE(l[8].find("\"status\":1,\"status_name\":\"FT_INVALID_HANDLE\""), std::string::npos);
    EXPECT_DOUBLE_EQ(t_of(l[0]), 0.0);
    EXPECT_NEAR(t_of(l[5]), 0.003, 1e-9);
    EXPECT_NEAR(t_of(l[7]), 0.006, 1e-9);
    for (const std::string& line : l)
        EXPECT_EQ(line.back(), '}');
}

TEST_F(TrafficTest, StreamIsCompleteAfterEveryCall) {
    const std::string path = temp("stream.jsonl");
    ASSERT_TRUE(bench().stream_log(path));
    const FT_HANDLE h = open();
    EXPECT_EQ(lines(path).size(), 2u) << "written and flushed while the program runs";
    ASSERT_EQ(FT_Close(h), FT_OK);
    const auto l = lines(path);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_NE(l[2].find("\"op\":\"FT_Close\",\"handle\":" + std::to_string(h)), std::string::npos);
}

TEST_F(TrafficTest, ObserversSeeEachEntryUntilRemoved) {
    std::vector<std::string> seen;
    const int id =
        bench().traffic().add_observer([&](const TrafficEntry& e) { seen.emplace_back(e.op); });
    const FT_HANDLE h = open();
    bench().traffic().remove_observer(id);
    ASSERT_EQ(FT_Close(h), FT_OK);
    EXPECT_EQ(seen, (std::vector<std::string>{"FT_CreateDeviceInfoList", "FT_Open"}));
}

// An observer that takes itself and another off while an entry is being told: the other is
// not told of it, and one put on meanwhile hears from the next entry on.
TEST_F(TrafficTest, ObserversComingAndGoingWhileAnEntryIsTold) {
    std::vector<std::string> seen;
    int second = 0;
    int added = 0;
    const int first = bench().traffic().add_observer([&](const TrafficEntry& e) {
        seen.push_back("1:" + std::string(e.op));
        bench().traffic().remove_observer(first);
        bench().traffic().remove_observer(second);
        added = bench().traffic().add_observer(
            [&](const TrafficEntry& later) { seen.push_back("3:" + std::string(later.op)); });
    });
    second = bench().traffic().add_observer(
        [&](const TrafficEntry& e) { seen.push_back("2:" + std::string(e.op)); });
    std::uint32_t n = 0;
    ASSERT_EQ(FT_CreateDeviceInfoList(&n), FT_OK);
    ASSERT_EQ(FT_CreateDeviceInfoList(&n), FT_OK);
    bench().traffic().remove_observer(added);
    ASSERT_EQ(FT_CreateDeviceInfoList(&n), FT_OK);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"1:FT_CreateDeviceInfoList", "3:FT_CreateDeviceInfoList"}));
}

TEST_F(TrafficTest, RecordKeepsTheNewestEntriesWithinItsCapacity) {
    bench().traffic().set_capacity(3);
    for (int i = 0; i < 5; ++i) {
        std::uint32_t n = 0;
        ASSERT_EQ(FT_CreateDeviceInfoList(&n), FT_OK);
    }
    const auto& e = bench().traffic().entries();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e.front().seq, 3u);
    EXPECT_EQ(bench().traffic().total(), 5u);
}

// A call made by an observer while it is told of an entry is recorded after that entry, and
// every observer is told of each entry once, as it was recorded. The calls here come while
// the record still grows: under AddressSanitizer a slot taken meanwhile, moving the ring under
// the observers, shows as a use after free.
TEST_F(TrafficTest, ACallMadeFromAnObserverFollowsTheEntryItSaw) {
    constexpr int kNested = 20;
    bench().traffic().set_capacity(Traffic::kDefaultCapacity);
    int nested = 0;
    std::vector<std::uint64_t> first_saw;
    std::vector<std::uint64_t> second_saw;
    const int first = bench().traffic().add_observer([&](const TrafficEntry& e) {
        first_saw.push_back(e.seq);
        if (nested < kNested) {
            ++nested;
            std::uint32_t n = 0;
            EXPECT_EQ(FT_CreateDeviceInfoList(&n), FT_OK);
        }
    });
    const int second =
        bench().traffic().add_observer([&](const TrafficEntry& e) { second_saw.push_back(e.seq); });
    std::uint32_t n = 0;
    const FT_STATUS status = FT_CreateDeviceInfoList(&n);
    bench().traffic().remove_observer(first);
    bench().traffic().remove_observer(second);
    ASSERT_EQ(status, FT_OK);

    std::vector<std::uint64_t> recorded;
    for (const TrafficEntry& e : bench().traffic().entries())
        recorded.push_back(e.seq);
    ASSERT_EQ(recorded.size(), static_cast<std::size_t>(kNested + 1));
    for (std::size_t i = 1; i < recorded.size(); ++i)
        EXPECT_EQ(recorded[i], recorded[i - 1] + 1);
    EXPECT_EQ(first_saw, recorded);
    EXPECT_EQ(second_saw, recorded);
}

// A call that takes the slot of an older one shows nothing of it: no bytes, direction, counts,
// values or fault of the write that was there before.
TEST_F(TrafficTest, ASlotTakenAgainShowsNothingOfItsLastCall) {
    const FT_HANDLE h = open_setup();
    std::uint32_t rx = 0;
    ASSERT_EQ(FT_GetQueueStatus(h, &rx), FT_OK);
    std::vector<std::string> status_values;  // what the call records in a slot of its own
    for (const auto& [name, value] : bench().traffic().entries().back().values)
        status_values.emplace_back(name);

    bench().traffic().set_capacity(1);
    FaultRule fail;
    fail.op = "FT_Write";
    bench().faults().add(fail);
    const Bytes frame = write_frame(0x5A);
    std::uint32_t written = 0;
    ASSERT_EQ(FT_Write(h, frame.data(), static_cast<std::uint32_t>(frame.size()), &written),
              FT_IO_ERROR);
    const TrafficEntry& before = bench().traffic().entries().back();
    ASSERT_EQ(before.op, "FT_Write");
    ASSERT_NE(before.direction, TrafficEntry::Direction::None);
    ASSERT_FALSE(before.fault.empty());

    ASSERT_EQ(FT_GetQueueStatus(h, &rx), FT_OK);
    ASSERT_EQ(bench().traffic().entries().size(), 1u);
    const TrafficEntry& e = bench().traffic().entries().back();
    EXPECT_EQ(e.op, "FT_GetQueueStatus");
    EXPECT_EQ(e.direction, TrafficEntry::Direction::None);
    EXPECT_EQ(e.requested, 0u);
    EXPECT_EQ(e.done, 0u);
    EXPECT_TRUE(e.data.empty());
    EXPECT_TRUE(e.fault.empty());
    std::vector<std::string> names;
    for (const auto& [name, value] : e.values)
        names.emplace_back(name);
    EXPECT_EQ(names, status_values);
}

}  // namespace
}  // namespace veld::sim::test
