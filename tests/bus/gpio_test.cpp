// Reading the bridge's sixteen lines and driving single lines on the virtual board.

#include "bus/gpio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bus/bus_state.h"
#include "link/link_state.h"
#include "platform/rte/headless.h"
#include "tests/bus/setup_block.h"
#include "tests/support/scenario.h"

namespace {

using veld::sim::FaultKind;
namespace headless = veld::rte::headless;
using Bytes = std::vector<std::uint8_t>;
using GpioAccess = veld::test::Scenario;

// The same three bytes as frames::gpio_read_pair; a bus read writes exactly this frame.
const Bytes kReadPair{0x81, 0x83, 0x87};
using veld::test::kSetupBlock;

long count_frames(const std::vector<Bytes>& frames, const Bytes& frame) {
    // Counts only frames equal to the given one byte for byte.
    return std::count(frames.begin(), frames.end(), frame);
}

/// Pin-set commands among the written frames.
std::vector<Bytes> pin_sets(const std::vector<Bytes>& frames) {
    std::vector<Bytes> found;
    for (const Bytes& f : frames) {
        // Six bytes with 0x80 first and 0x82 fourth is pin_set_command's shape. The size test
        // keeps out longer switch frames that start the same way.
        if (f.size() == 6 && f[0] == 0x80 && f[3] == 0x82)
            found.push_back(f);
    }
    return found;
}

// One bus read after connect writes nothing but the read pair and logs nothing. The value read
// must match the bench's own record of the lines.
TEST_F(GpioAccess, ReadAfterSetUpShowsTheIdleLevels) {
    connect();
    open_debug_log();
    const int value = readFtBus();
    EXPECT_EQ(value & 0x0FF8, 0x0FF8) << "ADBUS3-7 and ACBUS0-3 high";
    EXPECT_EQ(value & 0xC003, 0) << "ADBUS0-1 and ACBUS6-7 low";
    EXPECT_EQ(value, bench().pin_levels(board_bridge()));
    EXPECT_EQ(written_frames(), std::vector<Bytes>{kReadPair});
    EXPECT_EQ(debug_log(), "");
}

TEST_F(GpioAccess, AFailedBusReadGivesTheLastValueRead) {
    connect();
    open_debug_log();
    // A clean read first, so there is a last value for the failed read to return.
    const int first = readFtBus();
    veld::sim::FaultRule stray = fault("FT_GetQueueStatus", FaultKind::StrayBytes);
    stray.bytes = {0x00};
    bench().faults().add(stray);
    restart_traffic();
    EXPECT_EQ(readFtBus(), first);
    // A request of 2 bytes would be the bus read's answer. None must be made, because the stray
    // byte is caught at the queue query.
    for (const auto& read : calls("FT_Read")) {
        EXPECT_NE(read.requested, 2u) << "nothing is read into the bus-read buffer";
    }
    EXPECT_EQ(debug_log(),
              "I/O Error -- Error on FT GetQueueStatus (readFtBus, A): Wrong number of bytes "
              "returned\n\n");
}

TEST_F(GpioAccess, APinWriteChangesOnlyItsLine) {
    struct Row {
        int bit;
        int value;
        Bytes pinSet;
    };
    // The idle bus reads 0x3FF8: ACBUS4-5 are inputs and float high. What is read is written
    // back, with only the named line changed.
    const Row rows[] = {
        {3, 0, {0x80, 0xF0, 0xFB, 0x82, 0x3F, 0xCF}},  // the switch's chip select
        {9, 0, {0x80, 0xF8, 0xFB, 0x82, 0x3D, 0xCF}},  // ACBUS1: bit 1 of the high byte
        {0, 1, {0x80, 0xF9, 0xFB, 0x82, 0x3F, 0xCF}},  // SCK
        {1, 1, {0x80, 0xFA, 0xFB, 0x82, 0x3F, 0xCF}},  // SDO
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bit);
        connect();
        const std::uint16_t before = bench().pin_levels(board_bridge());
        ASSERT_EQ(before, 0x3FF8);
        writeFtBus(row.bit, row.value);
        EXPECT_EQ(written_frames(), (std::vector<Bytes>{kReadPair, row.pinSet}));
        const std::uint16_t after = bench().pin_levels(board_bridge());
        // The bench must end with exactly the levels the pin set carried, low byte plus high byte
        // shifted 8.
        EXPECT_EQ(after, row.pinSet[1] | (row.pinSet[4] << 8));
    }
}

TEST_F(GpioAccess, DebugTogglesDriveSckSdoAndSdi) {
    struct Row {
        int (*toggle)(int);
        std::uint8_t lowByte;
    };
    const Row rows[] = {{&debugClk, 0xF9}, {&debugSDO, 0xFA}, {&debugDat, 0xFC}};
    for (const Row& row : rows) {
        // Each row's engineer starts from the lines at rest (the toggles are kept for the set-up).
        g_bus.pinOverrides = 0;
        connect();
        // 0 is taken as the toggle's success.
        EXPECT_EQ(row.toggle(1), 0);
        const auto sets = pin_sets(written_frames());
        ASSERT_EQ(sets.size(), 1u);
        // SCK, SDO and SDI are bits 0, 1 and 2, so the low byte is 0xF8 with 1, 2 or 4 added.
        EXPECT_EQ(sets[0][1], row.lowByte);
        EXPECT_EQ(sets[0][2], 0xFB) << "SDI stays an input";
    }
}

TEST_F(GpioAccess, ReadsWaitForTheirAnswersAndPinSetsSettle) {
    struct Row {
        const char* name;
        void (*operation)();
        std::size_t write;  ///< which FT_Write of the operation the wait follows
        double seconds;     ///< from that write to the queue query after it
    };
    // write counts FT_Write calls from 0. A bus read waits 3 ms after its read pair; a pin write
    // waits 1 ms after its read pair and 3 ms after its pin set.
    const Row rows[] = {
        {"bus read", [] { static_cast<void>(readFtBus()); }, 0, 0.003},
        {"pin write, its read", [] { writeFtBus(3, 0); }, 0, 0.001},
        {"pin write, its pin set", [] { writeFtBus(3, 1); }, 1, 0.003},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        connect();
        row.operation();
        const auto all = calls();
        std::size_t writes = 0;
        std::size_t at = all.size();
        // The post-increment compares the count before adding one, so write 0 is the first
        // FT_Write. The loop stops at the first match.
        for (std::size_t i = 0; i < all.size() && at == all.size(); ++i) {
            if (all[i].op == "FT_Write" && writes++ == row.write)
                at = i;
        }
        // A queue query must follow the chosen write before the gap can be measured.
        ASSERT_LT(at + 1, all.size());
        EXPECT_EQ(all[at + 1].op, "FT_GetQueueStatus");
        EXPECT_NEAR(veld::test::seconds_of(all[at + 1]) - veld::test::seconds_of(all[at]),
                    row.seconds, 1e-9);
    }
}

TEST_F(GpioAccess, EveryFailureIsReportedWithItsOwnText) {
    struct Row {
        const char* name;
        bool pinWrite;  ///< writeFtBus(3, 0); else readFtBus()
        veld::sim::FaultRule rule;
        const char* text;  ///< what the report says, after "I/O Error -- "
    };
    // Unlike the board-health helper, limit comes before after here. bytes is 0x00 so StrayBytes
    // rows add one byte; other kinds ignore it. Short writes and reads pass one byte.
    auto rule = [](const char* op, FaultKind kind, std::uint32_t limit = 0,
                   std::uint32_t after = 0) {
        veld::sim::FaultRule r = fault(op, kind);
        r.limit = limit;
        r.after = after;
        r.bytes = {0x00};
        return r;
    };
    const Row rows[] = {
        {"read: purge fails", false, rule("FT_Purge", FaultKind::Fail),
         "Error on FT_Purge (readFtBus, A)\n"},
        {"read: write fails", false, rule("FT_Write", FaultKind::Fail),
         "Error on FT_Write (readFtBus, A)\n"},
        {"read: short write", false, rule("FT_Write", FaultKind::ShortWrite, 1),
         "Error on FT_Write (readFtBus, A): Number of bytes sent does not match number "
         "requested\n"},
        {"read: queue query fails", false, rule("FT_GetQueueStatus", FaultKind::Fail),
         "Error on FT GetQueueStatus (readFtBus, A)\n"},
        {"read: a stray byte", false, rule("FT_GetQueueStatus", FaultKind::StrayBytes),
         "Error on FT GetQueueStatus (readFtBus, A): Wrong number of bytes returned\n"},
        {"read: read fails", false, rule("FT_Read", FaultKind::Fail),
         "Error on FT Read (readFtBus, A)\n"},
        {"read: short read", false, rule("FT_Read", FaultKind::ShortRead, 1),
         "Wrong number of bytes returned on A Parallel Readback (not 2)\n"},
        {"pin write: purge fails", true, rule("FT_Purge", FaultKind::Fail),
         "Error on FT_Purge (writeFtBus, A)\n"},
        {"pin write: write fails", true, rule("FT_Write", FaultKind::Fail),
         "Error on FT_Write (writeFtBus)\n"},
        {"pin write: short write", true, rule("FT_Write", FaultKind::ShortWrite, 1),
         "Error on FT_Write (writeFtBus): Number of bytes sent does not match number "
         "requested\n"},
        {"pin write: queue query fails", true, rule("FT_GetQueueStatus", FaultKind::Fail),
         "Error on FT GetQueueStatus (writeFtBus)\n"},
        {"pin write: a stray byte", true, rule("FT_GetQueueStatus", FaultKind::StrayBytes),
         "Error on FT GetQueueStatus (writeFtBus): Wrong number of bytes returned\n(3)\n"},
        {"pin write: read fails", true, rule("FT_Read", FaultKind::Fail),
         "Error on FT Read (writeFtBus)\n"},
        {"pin write: short read", true, rule("FT_Read", FaultKind::ShortRead, 1),
         "Wrong number of bytes returned on Parallel Update (not 2)\n"},
        {"pin write: a stray byte after the pin set", true,
         rule("FT_GetQueueStatus", FaultKind::StrayBytes, 0, 1),
         "Extraneous bytes in receive buffer after a write (writeFtBus)\n"},
        {"pin write: the pin set fails", true, rule("FT_Write", FaultKind::Fail, 0, 1),
         "Extraneous bytes in receive buffer after a write (writeFtBus)\n"},
    };
    // The log is opened once and grows across rows, so each row reads only what it added.
    open_debug_log();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        connect();
        // Drops any rule an earlier row armed but never used, so it cannot fire in this row.
        bench().faults().clear();
        const std::size_t logBefore = debug_log().size();
        bench().faults().add(row.rule);
        if (row.pinWrite)
            writeFtBus(3, 0);
        else
            static_cast<void>(readFtBus());
        const std::string log = debug_log().substr(logBefore);
        EXPECT_NE(log.find(std::string("I/O Error -- ") + row.text), std::string::npos) << log;
        EXPECT_TRUE(headless::popups().empty()) << "one failure is recovered without a box";
    }
}

TEST_F(GpioAccess, SecondAttemptSucceedsAfterAFailedPurge) {
    connect();
    open_debug_log();
    bench().faults().add(fault("FT_Purge"));
    writeFtBus(3, 0);
    const auto frames = written_frames();
    EXPECT_EQ(count_frames(frames, kReadPair), 2);
    EXPECT_EQ(count_frames(frames, kSetupBlock), 1) << "the recovery's set-up";
    EXPECT_EQ(pin_sets(frames).size(), 2u);
    EXPECT_EQ(debug_log(), "I/O Error -- Error on FT_Purge (writeFtBus, A)\n\n");
    EXPECT_EQ(bench().pin_levels(board_bridge()) & 0x08, 0);
    EXPECT_TRUE(headless::popups().empty());
}

// With the purge failing throughout, the pin write gives up after nine attempts. A single Bug
// Detected box follows, and a final set-up makes ten set-up blocks with the nine recoveries.
TEST_F(GpioAccess, NineFailedAttemptsEndInTheBugBoxAndASetUp) {
    connect();
    bench().faults().add(fault("FT_Purge", FaultKind::Fail, 0));
    writeFtBus(3, 0);
    const auto frames = written_frames();
    EXPECT_EQ(count_frames(frames, kReadPair), 9);
    ASSERT_EQ(headless::popups().size(), 1u);
    EXPECT_EQ(headless::popups()[0].title, "Bug Detected");
    EXPECT_EQ(headless::popups()[0].text, "writeFtBus Too Many Retries");
    EXPECT_EQ(frames.back(), kSetupBlock);
    EXPECT_EQ(count_frames(frames, kSetupBlock), 10) << "nine recoveries and the bug report's";
}

// A stray byte makes three answer bytes. The pin write stops after its read pair with the count in
// the log, sends no pin set and opens no box.
TEST_F(GpioAccess, ThreeAnswerBytesEndThePinWriteAtOnce) {
    connect();
    open_debug_log();
    veld::sim::FaultRule stray = fault("FT_GetQueueStatus", FaultKind::StrayBytes);
    stray.bytes = {0x00};
    bench().faults().add(stray);
    writeFtBus(3, 0);
    EXPECT_EQ(debug_log(),
              "I/O Error -- Error on FT GetQueueStatus (writeFtBus): Wrong number of bytes "
              "returned\n(3)\n");
    EXPECT_EQ(count_frames(written_frames(), kReadPair), 1);
    EXPECT_TRUE(pin_sets(written_frames()).empty());
    EXPECT_TRUE(headless::popups().empty());
}

TEST_F(GpioAccess, AfterARecoveryReopensTheBridgeThePinWriteUsesTheNewHandle) {
    connect();
    const FT_HANDLE before = g_link.ftHandle;
    bench().faults().add(fault("FT_Purge", FaultKind::Unplug));
    bench().add_event({clock_.now() + veld::seconds_to_duration(0.05), veld::sim::PlugAction::Plug,
                       board_bridge()});
    writeFtBus(3, 0);

    EXPECT_NE(g_link.ftHandle, before);
    EXPECT_EQ(bench().pin_levels(board_bridge()) & 0x08, 0) << "the line was driven low";
    EXPECT_TRUE(headless::popups().empty());
    bool reopened = false;
    // Every call that carries a handle from the first FT_Open on, FT_Close left out, must use the
    // handle held at the end.
    for (const auto& call : calls()) {
        if (call.op == "FT_Open")
            reopened = true;
        if (reopened && call.has_handle && call.op != "FT_Close") {
            EXPECT_EQ(call.handle, g_link.ftHandle) << call.op << " #" << call.seq;
        }
    }
    EXPECT_TRUE(reopened);
}

}  // namespace
