// Data path and settings through the bridge API: queue status, purge, reads on virtual
// time, writes, and how each setting reaches libftdi1.

#include <string>

#include "tests/libftdi/api_fixture.h"

namespace veld::ftdi::testing {
namespace {

using namespace std::chrono_literals;

// The scripted port delivers three bytes; the queue counts them, a read of two takes the first two
// in order, and the one left stays counted until a receive purge drops it.
TEST_F(BridgeApi, QueueStatusCountsWhatArrivedAndReadAndPurgeTakeFromIt) {
    const FT_HANDLE h = open(0);
    PortScript& port = driver_.script();
    port.reads = {{{0x11, 0x22, 0x33}}};
    std::uint32_t rx = 0;
    ASSERT_EQ(FT_GetQueueStatus(h, &rx), FT_OK);
    EXPECT_EQ(rx, 3u);

    std::uint8_t two[2] = {};
    std::uint32_t got = 0;
    ASSERT_EQ(FT_Read(h, two, 2, &got), FT_OK);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(two[0], 0x11);
    EXPECT_EQ(two[1], 0x22);
    ASSERT_EQ(FT_GetQueueStatus(h, &rx), FT_OK);
    EXPECT_EQ(rx, 1u);

    ASSERT_EQ(FT_Purge(h, FT_PURGE_TX), FT_OK);  // transmit only: the queue stays
    // The transmit purge reaches libftdi as one output flush.
    EXPECT_EQ(port.tcoflush, 1);
    ASSERT_EQ(FT_GetQueueStatus(h, &rx), FT_OK);
    EXPECT_EQ(rx, 1u);

    ASSERT_EQ(FT_Purge(h, FT_PURGE_RX), FT_OK);
    EXPECT_EQ(port.tciflush, 1);
    ASSERT_EQ(FT_GetQueueStatus(h, &rx), FT_OK);
    EXPECT_EQ(rx, 0u);

    // The status call brings the new byte into the queue, so the both-ways purge has something to
    // drop.
    port.reads = {{{0x44}}};
    ASSERT_EQ(FT_GetQueueStatus(h, &rx), FT_OK);
    // The combined mask becomes one both-ways flush, leaving the single-way counters at one.
    ASSERT_EQ(FT_Purge(h, FT_PURGE_RX | FT_PURGE_TX), FT_OK);
    EXPECT_EQ(port.tcioflush, 1);
    EXPECT_EQ(port.tciflush, 1);  // the both-ways purge is one call, not two
    EXPECT_EQ(port.tcoflush, 1);
    ASSERT_EQ(FT_GetQueueStatus(h, &rx), FT_OK);
    EXPECT_EQ(rx, 0u);

    // An empty mask and a value outside the two purge flags are both refused.
    EXPECT_EQ(FT_Purge(h, 0), FT_INVALID_PARAMETER);
    EXPECT_EQ(FT_Purge(h, 4), FT_INVALID_PARAMETER);
}

TEST_F(BridgeApi, StatusReportsTheQueueNoTransmitAndNoEventsAndNoticesAnUnplug) {
    const FT_HANDLE h = open(0);
    driver_.script().reads = {{{1, 2, 3, 4}}};
    // tx and ev start at 7 so the test sees them written to 0 rather than left alone.
    std::uint32_t rx = 0, tx = 7, ev = 7;
    ASSERT_EQ(FT_GetStatus(h, &rx, &tx, &ev), FT_OK);
    EXPECT_EQ(rx, 4u);
    EXPECT_EQ(tx, 0u);
    EXPECT_EQ(ev, 0u);
    // Once the port reports an unplug, status fails with an I/O error; a null receive pointer is
    // refused as a parameter error.
    driver_.script().unplugged = true;
    EXPECT_EQ(FT_GetStatus(h, &rx, &tx, &ev), FT_IO_ERROR);
    EXPECT_EQ(FT_GetStatus(h, nullptr, &tx, &ev), FT_INVALID_PARAMETER);
}

TEST_F(BridgeApi, ReadWaitsTheTimeOutSetAndTimeOutsReachTheTransfers) {
    const FT_HANDLE h = open(0);
    PortScript& port = driver_.script();
    // The read and write time-outs reach libftdi as its USB transfer time-outs, in the same
    // milliseconds.
    ASSERT_EQ(FT_SetTimeouts(h, 3000, 2500), FT_OK);
    EXPECT_EQ(port.usb_read_timeout, 3000);
    EXPECT_EQ(port.usb_write_timeout, 2500);

    // The port has one byte and no more, so a read of three waits out the whole 3000 ms on the
    // virtual clock and still returns FT_OK with got 1, a short read.
    port.reads = {{{0x5A}, 0, 10ms}};
    std::uint8_t buf[3] = {};
    // got starts at 9 so the test sees the read set it.
    std::uint32_t got = 9;
    const Duration start = clock_.now();
    ASSERT_EQ(FT_Read(h, buf, 3, &got), FT_OK);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(buf[0], 0x5A);
    EXPECT_GE(clock_.now() - start, 3000ms);
    EXPECT_LT(clock_.now() - start, 3010ms);

    // 0 is "no wait" for the read loop but never an endless USB transfer
    ASSERT_EQ(FT_SetTimeouts(h, 0, 0), FT_OK);
    // The USB time-outs stay positive even though the caller asked for 0.
    EXPECT_GT(port.usb_read_timeout, 0);
    EXPECT_GT(port.usb_write_timeout, 0);
    const Duration before = clock_.now();
    ASSERT_EQ(FT_Read(h, buf, 3, &got), FT_OK);
    EXPECT_EQ(got, 0u);
    // With a 0 time-out the read returns at once with no bytes, within 10 ms of virtual time.
    EXPECT_LT(clock_.now() - before, 10ms);
}

// With no FT_SetTimeouts call, a one-byte read that gets nothing returns only after the default
// read time-out, within 10 ms of it.
TEST_F(BridgeApi, DefaultReadTimeOutIsD2xxs) {
    const FT_HANDLE h = open(0);
    std::uint8_t buf[1];
    std::uint32_t got = 0;
    ASSERT_EQ(FT_Read(h, buf, 1, &got), FT_OK);
    EXPECT_GE(clock_.now(), kDefaultReadTimeout);
    EXPECT_LT(clock_.now(), kDefaultReadTimeout + 10ms);
}

TEST_F(BridgeApi, WritePassesTheBytesAndReportsAFailedTransfer) {
    const FT_HANDLE h = open(0);
    PortScript& port = driver_.script();
    const std::uint8_t frame[] = {0x80, 0x08, 0x0B, 0x11, 0x00, 0x00, 0xA5};
    std::uint32_t written = 0;
    ASSERT_EQ(FT_Write(h, frame, sizeof frame, &written), FT_OK);
    EXPECT_EQ(written, sizeof frame);
    // The bytes reach the port unchanged and in order.
    EXPECT_EQ(port.written, std::vector<std::uint8_t>(std::begin(frame), std::end(frame)));

    // A short write still returns FT_OK and reports the count the port took.
    port.write_result = 3;  // a short write
    ASSERT_EQ(FT_Write(h, frame, sizeof frame, &written), FT_OK);
    EXPECT_EQ(written, 3u);
    port.write_result = -1;
    // written starts at 9 so the test sees a failed write reset it to 0.
    written = 9;
    EXPECT_EQ(FT_Write(h, frame, sizeof frame, &written), FT_IO_ERROR);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(FT_Write(h, nullptr, 1, &written), FT_INVALID_PARAMETER);
}

// The chip sends whole packets and a USB read with less room than the next one fails, so
// libftdi1's read chunk is D2XX's IN size rounded up to the endpoint's packets.
TEST_F(BridgeApi, TheReadChunkIsWholePacketsOfTheEndpoint) {
    // The chunk is the IN size rounded up to whole packets: 64 with 512-byte packets becomes 512,
    // 576 becomes 1024, and 256 with 64-byte packets is already whole and stays 256.
    struct Row {
        unsigned packet;  ///< max packet size the port gives
        std::uint32_t in;
        int chunk;
    };
    const Row rows[] = {
        {512, 64, 512},     {512, 256, 512},     {512, 512, 512}, {512, 576, 1024},
        {512, 4096, 4096},  {512, 65536, 65536}, {64, 64, 64},    {64, 256, 256},
        {64, 65536, 65536}, {0, 256, 512},  // no size known: high speed, the larger
    };
    const FT_HANDLE h = open(0);
    PortScript& port = driver_.script();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.packet) + "-byte packets, IN size " +
                     std::to_string(row.in));
        port.max_packet = row.packet;
        ASSERT_EQ(FT_SetUSBParameters(h, row.in, 0), FT_OK);
        EXPECT_EQ(port.read_chunk, row.chunk);
    }
}

TEST_F(BridgeApi, SettingsReachLibftdiAsItsCallsWantThem) {
    const FT_HANDLE h = open(0);
    PortScript& port = driver_.script();

    ASSERT_EQ(FT_SetBaudRate(h, 921600), FT_OK);
    // The baud rate is passed unchanged, both before and after the MPSSE mode is set.
    EXPECT_EQ(port.baud, 921600);  // as given, in every mode
    ASSERT_EQ(FT_SetBitMode(h, 0xFB, FT_BITMODE_MPSSE), FT_OK);
    EXPECT_EQ(port.bitmode_mask, 0xFB);
    EXPECT_EQ(port.bitmode_mode, FT_BITMODE_MPSSE);
    ASSERT_EQ(FT_SetBaudRate(h, 921600), FT_OK);
    EXPECT_EQ(port.baud, 921600);

    // The pin state reads back as the port reports it.
    port.pins = 0xC9;
    std::uint8_t pins = 0;
    ASSERT_EQ(FT_GetBitMode(h, &pins), FT_OK);
    EXPECT_EQ(pins, 0xC9);

    ASSERT_EQ(FT_SetUSBParameters(h, 256, 256), FT_OK);
    EXPECT_EQ(port.read_chunk, 512) << "whole packets of the high-speed chip";
    // Only the read chunk is rounded to packets; the write chunk is passed as given.
    EXPECT_EQ(port.write_chunk, 256);

    ASSERT_EQ(FT_SetChars(h, 0x7E, 1, 0x55, 0), FT_OK);
    EXPECT_EQ(port.event_char, 0x7E);
    EXPECT_EQ(port.event_enable, 1);
    EXPECT_EQ(port.error_char, 0x55);
    EXPECT_EQ(port.error_enable, 0);

    ASSERT_EQ(FT_SetLatencyTimer(h, 2), FT_OK);
    EXPECT_EQ(port.latency, 2);

    ASSERT_EQ(FT_SetFlowControl(h, FT_FLOW_RTS_CTS, 0, 0), FT_OK);
    // RTS/CTS reaches libftdi as its own flow value, and FT_FLOW_NONE sets it back to 0.
    EXPECT_EQ(port.flow, 0x100);
    ASSERT_EQ(FT_SetFlowControl(h, FT_FLOW_XON_XOFF, 0x11, 0x13), FT_OK);
    EXPECT_EQ(port.xon, 0x11);
    EXPECT_EQ(port.xoff, 0x13);
    ASSERT_EQ(FT_SetFlowControl(h, FT_FLOW_NONE, 0, 0), FT_OK);
    EXPECT_EQ(port.flow, 0);

    ASSERT_EQ(FT_SetBreakOff(h), FT_OK);  // 8N1 sent again with the break cleared
    EXPECT_EQ(port.line_bits, 8);
    EXPECT_EQ(port.line_stop, 0);
    EXPECT_EQ(port.line_parity, 0);
    EXPECT_EQ(port.line_break, 0);

    // Two queued bytes are dropped by the device reset, which reaches the port as one USB reset.
    port.reads = {{{1, 2}}};
    std::uint32_t rx = 0;
    ASSERT_EQ(FT_GetQueueStatus(h, &rx), FT_OK);
    ASSERT_EQ(FT_ResetDevice(h), FT_OK);
    EXPECT_EQ(port.usb_reset, 1);
    ASSERT_EQ(FT_GetQueueStatus(h, &rx), FT_OK);
    EXPECT_EQ(rx, 0u);
    ASSERT_EQ(FT_CyclePort(h), FT_OK);
    EXPECT_EQ(port.cycles, 1);
}

// Each bad value is refused before the port is touched, so the port's call count stays the same;
// 65536 is accepted in the chunk table while a write size of 70000 is refused here, and a latency
// of 2 passes while 1 and 0 do not.
TEST_F(BridgeApi, OutOfRangeSettingsAreRefusedBeforeTheBridge) {
    const FT_HANDLE h = open(0);
    PortScript& port = driver_.script();
    const int before = port.calls;
    EXPECT_EQ(FT_SetBaudRate(h, 0), FT_INVALID_BAUD_RATE);
    EXPECT_EQ(FT_SetBaudRate(h, 0x80000000u), FT_INVALID_BAUD_RATE);
    EXPECT_EQ(FT_SetLatencyTimer(h, 1), FT_INVALID_PARAMETER);
    EXPECT_EQ(FT_SetLatencyTimer(h, 0), FT_INVALID_PARAMETER);
    EXPECT_EQ(FT_SetUSBParameters(h, 100, 256), FT_INVALID_PARAMETER);
    EXPECT_EQ(FT_SetUSBParameters(h, 0, 0), FT_INVALID_PARAMETER);
    EXPECT_EQ(FT_SetUSBParameters(h, 256, 70000), FT_INVALID_PARAMETER);
    EXPECT_EQ(FT_SetFlowControl(h, 0x0800, 0, 0), FT_INVALID_PARAMETER);
    EXPECT_EQ(FT_GetBitMode(h, nullptr), FT_INVALID_PARAMETER);
    EXPECT_EQ(port.calls, before);
}

// The library version needs no handle, the driver version needs an open one, and a null output
// pointer is refused.
TEST_F(BridgeApi, VersionWordsComeFromLibftdiAndLibusb) {
    std::uint32_t v = 0;
    ASSERT_EQ(FT_GetLibraryVersion(&v), FT_OK);
    EXPECT_EQ(v, 0x00010500u);
    const FT_HANDLE h = open(0);
    ASSERT_EQ(FT_GetDriverVersion(h, &v), FT_OK);
    EXPECT_EQ(v, 0x00010026u);
    EXPECT_EQ(FT_GetLibraryVersion(nullptr), FT_INVALID_PARAMETER);
}

// What the library says of a failure stays with the call that failed: the next call, whether
// it succeeds, fails without the library or is a time-out D2XX counts as success, drops it.
TEST_F(BridgeApi, TheLibrarysWordsGoWithTheFailureTheyExplainOnly) {
    const FT_HANDLE h = open(0);
    PortScript& port = driver_.script();
    // The text the scripted driver gives for an operation and a code, so each check can tell which
    // failed call's words were kept.
    const auto words = [](FtdiOp op, int code) {
        return "fake libftdi1 failed (op " + std::to_string(static_cast<int>(op)) + ", " +
               std::to_string(code) + ")";
    };
    // Before any failure there are no words.
    EXPECT_EQ(FT_LastLibraryError(), nullptr);

    port.write_result = -1;
    std::uint32_t written = 0;
    const std::uint8_t byte = 0x81;
    ASSERT_EQ(FT_Write(h, &byte, 1, &written), FT_IO_ERROR);
    ASSERT_NE(FT_LastLibraryError(), nullptr);
    EXPECT_EQ(std::string(FT_LastLibraryError()), words(FtdiOp::Write, -1));
    // A successful call clears the words left by the failed write.
    EXPECT_EQ(FT_Purge(h, FT_PURGE_RX), FT_OK);
    EXPECT_EQ(FT_LastLibraryError(), nullptr) << "a call that succeeded";

    ASSERT_EQ(FT_Write(h, &byte, 1, &written), FT_IO_ERROR);
    // A bad handle fails before the library is reached, and it clears the words too.
    EXPECT_EQ(FT_Purge(h + 1, FT_PURGE_RX), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_LastLibraryError(), nullptr) << "a failure the library had no part in";

    port.reads.push_back(ReadStep{{}, -19});  // LIBUSB_ERROR_NO_DEVICE: unplugged
    std::uint8_t in = 0;
    std::uint32_t got = 0;
    ASSERT_EQ(FT_Read(h, &in, 1, &got), FT_IO_ERROR);
    EXPECT_EQ(std::string(FT_LastLibraryError()), words(FtdiOp::Read, -19));
    port.reads.push_back(ReadStep{{}, -7});  // LIBUSB_ERROR_TIMEOUT: a short read for D2XX
    // With a 0 time-out, the port's time-out code becomes a short read returning FT_OK, and that
    // clears the words.
    ASSERT_EQ(FT_SetTimeouts(h, 0, 0), FT_OK);
    EXPECT_EQ(FT_Read(h, &in, 1, &got), FT_OK);
    EXPECT_EQ(FT_LastLibraryError(), nullptr) << "a time-out is no failure";

    // The open fails with the driver's own message, which is kept as given rather than built from
    // an operation and a code.
    driver_.open_result = -5;
    driver_.words = "libftdi1: unable to claim usb device";
    FT_HANDLE second = FT_NOT_OPEN;
    std::uint32_t n = 0;
    // The device list is built before FT_Open asks for index 1.
    ASSERT_EQ(FT_CreateDeviceInfoList(&n), FT_OK);
    EXPECT_EQ(FT_Open(1, &second), FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(std::string(FT_LastLibraryError()), driver_.words);
}

}  // namespace
}  // namespace veld::ftdi::testing
