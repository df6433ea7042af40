// Seeded fault injection: each kind, each trigger, and replay from a seed.

#include <algorithm>
#include <string>

#include "sim_test_support.h"

namespace veld::sim::test {
namespace {

// The fixture adds two helpers on top of SimTest: one drives a run of one-byte writes and keeps
// their statuses, the other builds a failing FT_Write rule.
class FaultsTest : public SimTest {
  protected:
    /// Status of each of @p n one-byte pin-read writes.
    std::vector<FT_STATUS> write_statuses(FT_HANDLE h, int n) {
        std::vector<FT_STATUS> out;
        // 0x81 is a single pin read. Each write that goes through leaves exactly one answer byte
        // queued, which the trigger test counts.
        const std::uint8_t b[] = {0x81};
        for (int i = 0; i < n; ++i) {
            std::uint32_t done = 0;
            // The status is kept even when the write fails and the loop never stops early, so the
            // vector always holds n entries.
            out.push_back(FT_Write(h, b, 1, &done));
        }
        return out;
    }
    // after is how many matching calls pass before the rule first fires, and times caps how often
    // it fires, with 0 meaning no cap. For example, fail_write(2, 1) over five writes gives OK,
    // OK, IO, OK, OK.
    static FaultRule fail_write(std::uint32_t after, std::uint32_t times) {
        FaultRule r;
        r.op = "FT_Write";
        r.kind = FaultKind::Fail;
        r.status = FT_IO_ERROR;
        r.after = after;
        r.times = times;
        return r;
    }
};

// Short aliases keep the expected-status rows below on one line each.
constexpr FT_STATUS OK = FT_OK;
constexpr FT_STATUS IO = FT_IO_ERROR;

// Each row gets a fresh bench and handle, so the rule's after and times counts and the read queue
// start empty.
TEST_F(FaultsTest, TriggersOnceNTimesAlwaysAndAfterK) {
    struct Case {
        const char* name;
        FaultRule rule;
        std::vector<FT_STATUS> expected;
    };
    const Case cases[] = {
        {"once", fail_write(0, 1), {IO, OK, OK, OK, OK}},
        {"three times", fail_write(0, 3), {IO, IO, IO, OK, OK}},
        {"always", fail_write(0, 0), {IO, IO, IO, IO, IO}},
        {"after two successes, once", fail_write(2, 1), {OK, OK, IO, OK, OK}},
        {"after two successes, always", fail_write(2, 0), {OK, OK, IO, IO, IO}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bench().reset();
        const FT_HANDLE h = open_setup();
        // The rule is added only after open_setup, so the set-up calls stay out of its after and
        // times counts.
        bench().faults().add(c.rule);
        EXPECT_EQ(write_statuses(h, 5), c.expected);
        // A failed write reaches no engine: only the successful pin reads answer.
        const auto ok =
            static_cast<std::uint32_t>(std::count(c.expected.begin(), c.expected.end(), FT_OK));
        // settle lets the engine answer every pin read before counting. The row "after two
        // successes, once" expects four queued answers.
        settle();
        EXPECT_EQ(queued(h), ok);
    }
}

TEST_F(FaultsTest, RandomFaultsReplayFromTheirSeed) {
    // Each run resets the bench, so two runs with one seed start from the same state and differ
    // only by the seed.
    auto run = [&](std::uint64_t seed) {
        bench().reset();
        const FT_HANDLE h = open_setup();
        FaultRule r = fail_write(0, 0);
        // At 0.3 over 200 writes about 60 should fail. The bounds of 30 and 90 below leave room
        // for how a seed spreads them.
        r.probability = 0.3;
        r.seed = seed;
        bench().faults().add(r);
        return write_statuses(h, 200);
    };
    const auto a = run(42);
    // The same seed must replay the exact status sequence, and a different seed must change at
    // least one of the 200.
    EXPECT_EQ(run(42), a);
    EXPECT_NE(run(43), a);
    const auto failures = std::count(a.begin(), a.end(), FT_IO_ERROR);
    EXPECT_GT(failures, 30);
    EXPECT_LT(failures, 90);
}

TEST_F(FaultsTest, RulesMatchTheirOperationAndBridge) {
    // A second bridge with its own serial lets a rule scoped to it be told apart from traffic on
    // bridge 0.
    BridgeSpec second;
    second.serial = "SECOND";
    const BridgeId other = bench().add_bridge(second);
    const FT_HANDLE first = open_setup(0);
    const FT_HANDLE h2 = open_setup(1);
    FaultRule r = fail_write(0, 0);
    // Because this rule is scoped to the second bridge, writes through the first handle don't
    // match it.
    r.bridge = other;
    bench().faults().add(r);
    // This rule sets only op and times, yet the read below expects FT_IO_ERROR, so an otherwise
    // default rule fails the call. times = 0 keeps it firing on every FT_Read.
    FaultRule reads;
    reads.op = "FT_Read";
    reads.times = 0;
    bench().faults().add(reads);
    EXPECT_EQ(write_statuses(first, 1), std::vector<FT_STATUS>{OK});
    EXPECT_EQ(write_statuses(h2, 1), std::vector<FT_STATUS>{IO});
    std::uint8_t b[1];
    std::uint32_t n = 0;
    // The read rule names no bridge, so it matches the first bridge as well. Its op differs, so it
    // left the writes above alone.
    EXPECT_EQ(FT_Read(first, b, 1, &n), FT_IO_ERROR);
}

TEST_F(FaultsTest, ShortWriteCutsTheFrame) {
    const FT_HANDLE h = open_setup();
    FaultRule r;
    r.op = "FT_Write";
    r.kind = FaultKind::ShortWrite;
    // Only 5 of the frame's 19 bytes reach the engine, while FT_Write still returns FT_OK and
    // reports done = 5.
    r.limit = 5;
    bench().faults().add(r);
    std::uint32_t done = 0;
    ASSERT_EQ(FT_Write(h, kWrite05.data(), 19, &done), FT_OK);
    EXPECT_EQ(done, 5u);
    // The cut frame never completes a transfer to the switch, so the switch keeps its power-up
    // 0x00.
    EXPECT_EQ(switches(), 0x00);
    EXPECT_TRUE(bench().engine(board())->mid_command()) << "0x82 is waiting for its direction";
    EXPECT_EQ(bench().pin_levels(board()) & 0x08, 0x00) << "CS3 left asserted";
}

TEST_F(FaultsTest, ShortReadLeavesTheRestQueued) {
    const FT_HANDLE h = open_setup();
    FaultRule r;
    r.op = "FT_Read";
    r.kind = FaultKind::ShortRead;
    // limit 1 caps each FT_Read at one byte. Two pin-read answers are queued, and a read of 2
    // returns only the first.
    r.limit = 1;
    bench().faults().add(r);
    write(h, {0x81, 0x83});
    settle();
    EXPECT_EQ(read(h, 2), Bytes{0xF8});
    EXPECT_EQ(queued(h), 1u);
}

TEST_F(FaultsTest, StrayBytesAndBadCommandRepliesLandInTheQueue) {
    const FT_HANDLE h = open_setup();
    FaultRule stray;
    // The stray bytes are injected when the queue status is polled, so queued() itself already
    // sees them.
    stray.op = "FT_GetQueueStatus";
    stray.kind = FaultKind::StrayBytes;
    stray.bytes = {0x12, 0x34};
    bench().faults().add(stray);
    FaultRule bad;
    bad.op = "FT_Read";
    bad.kind = FaultKind::BadCommand;
    bad.opcode = 0xAB;
    // after = 1 lets the first FT_Read, which collects the stray bytes, through. The second read
    // gets FA AB appended after the real 0xF8 pin answer.
    bad.after = 1;
    bench().faults().add(bad);
    EXPECT_EQ(queued(h), 2u);
    EXPECT_EQ(read(h, 2), (Bytes{0x12, 0x34}));
    write(h, {0x81, 0x87});
    EXPECT_EQ(read(h, 3), (Bytes{0xF8, 0xFA, 0xAB}));
}

TEST_F(FaultsTest, UnplugAtTheNthWriteCutsItHalfway) {
    const FT_HANDLE h = open_setup();
    FaultRule r;
    r.op = "FT_Write";
    r.kind = FaultKind::Unplug;
    // after = 2 lets both full frames through and unplugs the bridge during the third write.
    r.after = 2;
    bench().faults().add(r);
    write(h, write_frame(0x01));
    write(h, write_frame(0x05));
    std::uint32_t done = 99;
    EXPECT_EQ(FT_Write(h, kWrite05.data(), 19, &done), FT_IO_ERROR);
    // The caller is told nothing was written, although the traffic log shows 9 of the 19 bytes
    // went out.
    EXPECT_EQ(done, 0u);
    EXPECT_FALSE(bench().bridge(board())->plugged());
    const TrafficEntry& e = bench().traffic().entries().back();
    EXPECT_EQ(e.done, 9u) << "half the frame reached the chip";
    EXPECT_EQ(e.fault, "unplug");
    std::uint32_t n = 0;
    // Once the bridge is unplugged, later calls on the same handle fail too.
    EXPECT_EQ(FT_GetQueueStatus(h, &n), FT_IO_ERROR);
}

TEST_F(FaultsTest, EnumerationAndOpenFailures) {
    FaultRule list;
    list.op = "FT_CreateDeviceInfoList";
    // Neither rule sets times or after. The calls below show that each rule fires on its first
    // matching call only and returns the status given.
    list.status = FT_OTHER_ERROR;
    bench().faults().add(list);
    FaultRule op;
    op.op = "FT_Open";
    op.status = FT_DEVICE_NOT_FOUND;
    bench().faults().add(op);
    std::uint32_t n = 0;
    EXPECT_EQ(FT_CreateDeviceInfoList(&n), FT_OTHER_ERROR);
    ASSERT_EQ(FT_CreateDeviceInfoList(&n), FT_OK);
    FT_HANDLE h = FT_NOT_OPEN;
    EXPECT_EQ(FT_Open(0, &h), FT_DEVICE_NOT_FOUND);
    // A failed open leaves the caller's handle unchanged.
    EXPECT_EQ(h, FT_NOT_OPEN);
    EXPECT_EQ(FT_Open(0, &h), FT_OK);
}

TEST_F(FaultsTest, FiredCountsAndRemoval) {
    const FT_HANDLE h = open_setup();
    // add returns the id that fired() and remove() take.
    const int id = bench().faults().add(fail_write(0, 0));
    static_cast<void>(write_statuses(h, 3));  // the statuses are not the point here
    EXPECT_EQ(bench().faults().fired(id), 3u);
    // After removal the same write goes through again.
    bench().faults().remove(id);
    EXPECT_EQ(write_statuses(h, 1), std::vector<FT_STATUS>{OK});
}

// The USB stand-in checks one transfer under its libusb name and the bridge call's: a rule
// answers to either name, and counts (and fires on) the transfer once, not once per name.
TEST(FaultSetAlias, ACallUnderTwoNamesCountsOnceForEveryRule) {
    // Each row builds one rule in a bare FaultSet, with no bench, and checks it on three calls.
    struct Case {
        const char* name;
        const char* op;
        std::uint32_t after;
        std::uint32_t times;
        std::vector<std::size_t> firesOnCall;  ///< hits on calls 1, 2, 3
    };
    const Case cases[] = {
        {"libusb name", "libusb_bulk_transfer", 0, 1, {1, 0, 0}},
        {"bridge call name", "FT_Read", 0, 1, {1, 0, 0}},
        {"any, once", "*", 0, 1, {1, 0, 0}},
        {"any, always", "*", 0, 0, {1, 1, 1}},
        {"any, after one", "*", 1, 1, {0, 1, 0}},
        {"another call", "FT_Write", 0, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultSet set;
        FaultRule r;
        r.op = c.op;
        r.after = c.after;
        r.times = c.times;
        set.add(r);
        std::vector<std::size_t> hits;
        // check is given both names of one transfer and returns the rules that fired. Its size is
        // that call's hit count, and FT_Write matches neither name.
        for (int call = 0; call < 3; ++call)
            hits.push_back(set.check("libusb_bulk_transfer", "FT_Read", 1).size());
        EXPECT_EQ(hits, c.firesOnCall);
    }
}

}  // namespace
}  // namespace veld::sim::test
