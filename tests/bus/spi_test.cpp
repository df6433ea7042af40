// SPI transactions with the analog switch on the virtual board.

#include "bus/spi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bus/bus_state.h"
#include "link/discovery.h"
#include "platform/rte/headless.h"
#include "tests/support/scenario.h"

namespace {

using veld::sim::FaultKind;
using veld::test::capture_stdout;
using veld::test::seconds_of;
using Bytes = std::vector<std::uint8_t>;
using SpiTransactions = veld::test::Scenario;

const Bytes kWorkedWrite{0x80, 0xF0, 0xFB, 0x82, 0x0F, 0xCF, 0x11, 0x00, 0x00, 0x05,
                         0x82, 0x0F, 0xCF, 0x80, 0xF8, 0xFB, 0x82, 0x0F, 0xCF};
// The read frame ends with Send Immediate, so that the chip does not hold the byte read
// until its latency timer runs out.
const Bytes kWorkedRead{0x80, 0xF0, 0xFB, 0x82, 0x0F, 0xCF, 0x21, 0x00,
                        0x00, 0x80, 0xF8, 0xFB, 0x82, 0x0F, 0xCF, 0x87};

void write_byte(std::uint8_t byte) {
    wrt_SPI(1, &byte, 3);
}

TEST_F(SpiTransactions, WorkedFramesReachTheSwitchAndComeBack) {
    connect();
    write_byte(0x05);
    EXPECT_EQ(written_frames(), std::vector<Bytes>{kWorkedWrite});
    EXPECT_EQ(bench().switch_state(board_bridge()), 0x05);
    EXPECT_EQ(bench().pin_levels(board_bridge()) & 0x0FFB, 0x0FF8) << "lines back to idle";

    restart_traffic();
    const std::uint8_t* answer = rd_SPI(1, 3);
    ASSERT_EQ(answer, g_bus.readBuffer);
    EXPECT_EQ(answer[0], 0x05);
    EXPECT_EQ(written_frames(), std::vector<Bytes>{kWorkedRead});
    const auto write = calls("FT_Write");
    const auto read = calls("FT_Read");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_NEAR(seconds_of(read[0]) - seconds_of(write[0]), 0.003, 1e-9);
}

// The switch shifts its old byte out while the new one shifts in: the exchange reads back what
// it held, and leaves it holding the new byte.
TEST_F(SpiTransactions, AnExchangeReadsBackWhatTheSwitchHeld) {
    connect();
    write_byte(0x05);
    restart_traffic();
    const std::uint8_t byte = 0x04;
    const std::uint8_t* answer = xfer_SPI(1, &byte, 3);
    ASSERT_EQ(answer, g_bus.readBuffer);
    EXPECT_EQ(answer[0], 0x05);
    EXPECT_EQ(bench().switch_state(board_bridge()), 0x04);
    EXPECT_EQ(g_bus.lastFrameWhole, 1);
    const auto write = calls("FT_Write");
    const auto read = calls("FT_Read");
    ASSERT_EQ(write.size(), 1u);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].requested, 1u);
    EXPECT_NEAR(seconds_of(read[0]) - seconds_of(write[0]), 0.003, 1e-9);

    // A lost answer gives nothing, though the byte went out whole.
    bench().faults().add(fault("FT_Read"));
    const std::uint8_t next = 0x01;
    EXPECT_EQ(xfer_SPI(1, &next, 3), nullptr);
    EXPECT_EQ(bench().switch_state(board_bridge()), 0x01);
    EXPECT_EQ(g_bus.lastFrameWhole, 1);
    // A frame cut short gives nothing and reads nothing.
    restart_traffic();
    veld::sim::FaultRule cut = fault("FT_Write", FaultKind::ShortWrite);
    cut.limit = 9;
    bench().faults().add(cut);
    EXPECT_EQ(xfer_SPI(1, &byte, 3), nullptr);
    EXPECT_EQ(g_bus.lastFrameWhole, 0);
    EXPECT_TRUE(calls("FT_Read").empty());
}

TEST_F(SpiTransactions, ModeWordZeroChangesDataOnTheEdgeTheSwitchSamples) {
    connect();
    g_bus.spiModeWord = 0;
    write_byte(0xA5);
    ASSERT_EQ(written_frames().size(), 1u);
    EXPECT_EQ(written_frames()[0][6], 0x10);
    // The switch takes the old SDO level and then bits 7..1: the byte arrives shifted right.
    EXPECT_EQ(bench().switch_state(board_bridge()), 0x52);
}

TEST_F(SpiTransactions, EightBytesMakeATwentySixByteFrame) {
    connect();
    const std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 0x3C};
    wrt_SPI(8, data, 3);
    ASSERT_EQ(written_frames().size(), 1u);
    EXPECT_EQ(written_frames()[0].size(), 26u);
    // The switch's shift register keeps the last eight bits clocked in.
    EXPECT_EQ(bench().switch_state(board_bridge()), 0x3C);
}

TEST_F(SpiTransactions, CountsOutsideTheFrameSendNothing) {
    connect();
    open_debug_log();
    const std::uint8_t data[9] = {};
    struct Row {
        unsigned count;
        const char* report;
    };
    const Row refused[] = {
        {0, "SPI write of 0 bytes not sent: a frame carries 1 to 8 bytes. (wrt_SPI)\n"},
        {9, "SPI write of 9 bytes not sent: a frame carries 1 to 8 bytes. (wrt_SPI)\n"},
        {0x10000, "SPI write of 0 bytes not sent: a frame carries 1 to 8 bytes. (wrt_SPI)\n"},
    };
    std::string log;
    for (const Row& row : refused) {
        wrt_SPI(row.count, data, 3);
        log += row.report;
        EXPECT_EQ(debug_log(), log) << row.count;
    }
    for (const unsigned count : {0u, 256u, 0x1000u}) {
        EXPECT_EQ(rd_SPI(count, 3), nullptr) << count;
    }
    EXPECT_TRUE(calls().empty());

    // Only the low 16 (write) and 8 (read) bits of the count are taken.
    wrt_SPI(0x10001, data, 3);
    ASSERT_NE(rd_SPI(0x101, 3), nullptr);
    ASSERT_EQ(written_frames().size(), 2u);
    EXPECT_EQ(written_frames()[0].size(), 19u);
    EXPECT_EQ(calls("FT_Read")[0].requested, 1u);
}

TEST_F(SpiTransactions, ReadWithNoBridgeOpenSendsNothing) {
    EXPECT_EQ(rd_SPI(1, 3), nullptr);
    EXPECT_TRUE(calls().empty());
}

TEST_F(SpiTransactions, WriteFailuresAreReportedNotRetried) {
    struct Row {
        const char* name;
        bool open;
        bool pulled;
        bool shortWrite;
    };
    const Row rows[] = {
        {"no bridge open", false, false, false},
        {"bridge pulled", true, true, false},
        {"short write", true, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bench().reset();
        if (row.open)
            connect();
        if (row.pulled)
            bench().unplug(board_bridge());
        if (row.shortWrite) {
            veld::sim::FaultRule rule = fault("FT_Write", FaultKind::ShortWrite);
            rule.limit = 5;
            bench().faults().add(rule);
        }
        restart_traffic();
        open_debug_log();
        const std::string before = debug_log();
        write_byte(0x05);

        const auto writes = calls("FT_Write");
        ASSERT_EQ(writes.size(), 1u);
        std::string expected;
        if (writes[0].status == FT_IO_ERROR) {
            expected = "IO Error on write\n";
        } else if (writes[0].status != FT_OK) {
            expected = "FT Status: " + std::to_string(writes[0].status) + "\n";
        }
        expected += "Wrong number of bytes sent.  " + std::to_string(writes[0].done) +
                    " instead of 19.  (wrt_SPI)\n";
        EXPECT_EQ(debug_log().substr(before.size()), expected);
        if (row.pulled) {
            EXPECT_EQ(writes[0].status, FT_IO_ERROR);
        }
        if (!row.open) {
            EXPECT_NE(writes[0].status, FT_OK);
        }
        if (row.shortWrite) {
            EXPECT_EQ(writes[0].done, 5u);
        }
    }
}

TEST_F(SpiTransactions, ReadFailuresPrintAndGiveTheBufferAsItWas) {
    struct Row {
        const char* name;
        FaultKind kind;
        const char* printed;
    };
    const Row rows[] = {
        {"no byte returned", FaultKind::ShortRead,
         "\n Number of bytes returned does not equal number of bytes to read (  0  != 1 )\n"},
        {"read fails", FaultKind::Fail,
         "\n Number of bytes returned does not equal number of bytes to read (  0  != 1 )\n"
         "\n Unable to write to MPSSE! \n"},
    };
    connect();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bench().faults().clear();
        veld::sim::FaultRule rule = fault("FT_Read", row.kind);
        rule.limit = 0;
        bench().faults().add(rule);
        g_bus.readBuffer[0] = 0x77;
        const std::uint8_t* answer = nullptr;
        const std::string printed = capture_stdout([&answer] { answer = rd_SPI(1, 3); });
        EXPECT_EQ(printed, row.printed);
        ASSERT_EQ(answer, g_bus.readBuffer);
        EXPECT_EQ(answer[0], 0x77);
    }
}

}  // namespace
