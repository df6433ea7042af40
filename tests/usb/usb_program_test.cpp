// What only the USB door shows: veld5170's libftdi1 backend over Debian's libftdi1 and the
// libusb stand-in, against USB devices rather than D2XX records: addresses that change with a
// replug, an interface another program holds, a device node the user may not open, a second
// FTDI device on the bus, and the receive path with its status bytes and packets.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/d2xx/d2xx.h"
#include "platform/rte/headless.h"
#include "platform/rte/rte.h"
#include "sim/usb/usb_descriptors.h"
#include "tests/app/program_scenario.h"
#include "tests/support/test_process.h"
#include "ui/core/panel_handles.h"
#include "ui/main_uir.h"

namespace veld::test {
namespace {

using sim::TrafficEntry;

const std::vector<std::uint8_t> kConfiguration{0x01, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00};

class UsbDoor : public ProgramScenario {
  protected:
    static std::vector<TrafficEntry> usb_calls(const std::string& op) {
        std::vector<TrafficEntry> out;
        for (const TrafficEntry& e : bench().traffic().entries()) {
            if (e.op == op)
                out.push_back(e);
        }
        return out;
    }
    static std::int64_t value_of(const TrafficEntry& e, const std::string& name) {
        for (const auto& [key, v] : e.values) {
            if (key == name)
                return v;
        }
        ADD_FAILURE() << e.op << " has no value " << name;
        return 0;
    }
    static int results(const std::string& op, int result) {
        int n = 0;
        for (const TrafficEntry& e : usb_calls(op))
            n += value_of(e, "result") == result ? 1 : 0;
        return n;
    }
    static int usb_led() {
        int on = -1;
        EXPECT_GE(GetCtrlVal(g_panels.main, PANELMAIN_USB_ALIVE, &on), 0);
        return on;
    }
};

TEST_F(UsbDoor, ConnectsInTheFirstPassThroughLibftdi1AndTheStandIn) {
    std::vector<std::uint8_t> beforeFirstTick;
    at(0.4, [&] { beforeFirstTick = switch_writes(); });
    EXPECT_EQ(run_program_until(1.2), 0);
    EXPECT_EQ(beforeFirstTick, kConfiguration);
    EXPECT_EQ(bench().switch_state(board_bridge()), 0x00);
    // libftdi1 found the chip by its descriptors and claimed channel A's interface.
    EXPECT_EQ(results("libusb_claim_interface", 0), 1);
    // Every answer came in a packet headed by the two modem-status bytes.
    int packets = 0;
    for (const TrafficEntry& e : usb_calls("libusb_bulk_transfer")) {
        if (e.direction != TrafficEntry::Direction::In)
            continue;
        ++packets;
        ASSERT_GE(e.data.size(), 2u);
        EXPECT_EQ(e.data[0], 0x32);
        EXPECT_EQ(e.data[1], 0x60);
    }
    EXPECT_GT(packets, 0);
}

TEST_F(UsbDoor, AReplugEnumeratesAtANewAddressAndTheBoardIsConfiguredAgain) {
    at(1.1, [] { bench().unplug(board_bridge()); });
    at(2.1, [] { bench().plug(board_bridge()); });
    EXPECT_EQ(run_program_until(3.2), 0);
    const std::vector<std::uint8_t> writes = switch_writes();
    ASSERT_EQ(writes.size(), 14u);
    EXPECT_EQ(std::vector<std::uint8_t>(writes.begin() + 7, writes.end()), kConfiguration);
    // The transfers of the first connection ended with the unplug, as libusb reports it.
    EXPECT_GT(results("libusb_bulk_transfer", LIBUSB_ERROR_NO_DEVICE) +
                  results("libusb_control_transfer", LIBUSB_ERROR_NO_DEVICE),
              0);
    const std::vector<TrafficEntry> opens = usb_calls("libusb_open");
    ASSERT_FALSE(opens.empty());
}

TEST_F(UsbDoor, ABusyBridgeIsRetriedUntilTheOtherProgramLetsGo) {
    bench().set_open_elsewhere(board_bridge(), true);
    int ledWhileBusy = -1;
    int ledAfter = -1;
    at(1.9, [&] {
        ledWhileBusy = usb_led();
        EXPECT_TRUE(switch_writes().empty());
        bench().set_open_elsewhere(board_bridge(), false);
    });
    at(3.1, [&] { ledAfter = usb_led(); });
    EXPECT_EQ(run_program_until(3.2), 0);
    EXPECT_GE(results("libusb_claim_interface", LIBUSB_ERROR_BUSY), 2)
        << "the supervisor keeps trying on its ticks";
    EXPECT_EQ(switch_writes(), kConfiguration);
    EXPECT_EQ(ledWhileBusy, 0);
    EXPECT_EQ(ledAfter, 1);
}

TEST_F(UsbDoor, TheBoardIsFoundBehindAnotherFtdiBridge) {
    bench().clear();
    sim::BridgeSpec other;
    other.description = "Dual RS232-HS";
    other.serial = "FT9XYZ";
    other.type = FT_DEVICE_2232H;
    other.board = false;
    const sim::BridgeId otherId = bench().add_bridge(other);
    const sim::BridgeId board = bench().add_bridge(sim::BridgeSpec{});
    EXPECT_EQ(run_program_until(1.2), 0);
    EXPECT_EQ(switch_writes(), kConfiguration);
    EXPECT_EQ(bench().switch_state(board), 0x00);
    // The other chip was listed (its strings read) but never claimed or written to.
    for (const TrafficEntry& e : bench().traffic().entries()) {
        if (e.bridge != otherId)
            continue;
        EXPECT_NE(e.op, "libusb_claim_interface");
        EXPECT_NE(e.op, "libusb_bulk_transfer");
    }
}

// A switch write libusb fails: the debug log has the status report and, on a line of its own
// below it, what libftdi1 said.
TEST_F(UsbDoor, AFailedSwitchWriteLogsLibftdi1sOwnWordsBelowTheStatus) {
    at(0.6, [] { ASSERT_EQ(rte::headless::press_key(g_panels.main, "F9"), 1); });
    std::string report;
    at(1.4, [&] {
        const std::string before =
            rte::headless::value_text(g_panels.debug, PANELDEBUG_DEBUG_MESSAGES);
        sim::FaultRule lost;
        lost.op = "FT_Write";
        bench().faults().add(lost);
        ASSERT_EQ(rte::headless::commit(g_panels.main, PANELMAIN_PRBS_RESET_BUTTON), UIENoError);
        report = rte::headless::value_text(g_panels.debug, PANELDEBUG_DEBUG_MESSAGES)
                     .substr(before.size());
    });
    EXPECT_EQ(run_program_until(1.6), 0);
    EXPECT_EQ(report.rfind("IO Error on write\n"
                           "libftdi1: usb bulk write failed\n"
                           "Wrong number of bytes sent.  0 instead of 19.  (wrt_SPI)\n",
                           0),
              0u)
        << report;
}

// --- The receive path, through the bridge API of veld5170 ------------------------------------

class UsbReceivePath : public UsbDoor {
  protected:
    void SetUp() override {
        UsbDoor::SetUp();
        std::uint32_t n = 0;
        ASSERT_EQ(FT_CreateDeviceInfoList(&n), FT_OK);
        ASSERT_EQ(n, 1u);
        ASSERT_EQ(FT_Open(0, &h_), FT_OK);
        ASSERT_EQ(FT_SetLatencyTimer(h_, 2), FT_OK);
        ASSERT_EQ(FT_SetBitMode(h_, 0, FT_BITMODE_MPSSE), FT_OK);
        generation_ = bench().bridge(board_bridge())->generation();
    }
    void TearDown() override {
        // After an unplug the interface cannot be released and the close says so; the handle
        // is gone either way.
        const FT_STATUS closed = FT_Close(h_);
        if (bench().bridge(board_bridge())->generation() == generation_) {
            EXPECT_EQ(closed, FT_OK);
        }
        UsbDoor::TearDown();
    }
    void write(const std::vector<std::uint8_t>& bytes) {
        std::uint32_t written = 0;
        ASSERT_EQ(FT_Write(h_, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written),
                  FT_OK);
        ASSERT_EQ(written, bytes.size());
    }
    FT_HANDLE h_ = FT_NOT_OPEN;
    std::uint32_t generation_ = 0;  ///< the plug-in the handle was opened on
};

TEST_F(UsbReceivePath, AnswersLongerThanAPacketArriveWholeAndInOrderWithoutStatusBytes) {
    // 700 pin reads: more than one 512-byte packet can carry (510 data bytes each).
    write({0x80, 0xA8, 0xFB});
    std::vector<std::uint8_t> commands(700, 0x81);
    commands.push_back(0x87);
    write(commands);
    std::vector<std::uint8_t> got(700, 0);
    std::uint32_t read = 0;
    ASSERT_EQ(FT_Read(h_, got.data(), 700, &read), FT_OK);
    ASSERT_EQ(read, 700u);
    EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](std::uint8_t b) {
        return (b & 0xFB) == 0xA8;
    })) << "no status byte slipped into the data";
    int splitTransfers = 0;
    for (const TrafficEntry& e : usb_calls("libusb_bulk_transfer")) {
        if (e.direction == TrafficEntry::Direction::In &&
            e.data.size() > sim::usb::kHighSpeedPacket) {
            ++splitTransfers;
            EXPECT_EQ(e.data[512], 0x32) << "the second packet has its own status bytes";
        }
    }
    EXPECT_GT(splitTransfers, 0);
}

// The program asks D2XX for 256-byte transfers; the chip still sends packets of 512 bytes.
// A queue of more than 254 answers (stale ones after a cut frame, say) must come in whole,
// through the queue status and the read after it, as the set-up's drain takes them.
TEST_F(UsbReceivePath, AQueueLongerThanTheTransferSizeTheProgramAsksForArrivesWhole) {
    ASSERT_EQ(FT_SetUSBParameters(h_, 256, 256), FT_OK);
    write({0x80, 0xA8, 0xFB});
    std::vector<std::uint8_t> commands(600, 0x81);
    commands.push_back(0x87);
    write(commands);
    std::uint32_t waiting = 0;
    ASSERT_EQ(FT_GetQueueStatus(h_, &waiting), FT_OK);
    EXPECT_GT(waiting, 0u);
    std::vector<std::uint8_t> got(600, 0);
    std::uint32_t read = 0;
    ASSERT_EQ(FT_Read(h_, got.data(), 600, &read), FT_OK);
    EXPECT_EQ(read, 600u);
    EXPECT_TRUE(
        std::all_of(got.begin(), got.end(), [](std::uint8_t b) { return (b & 0xFB) == 0xA8; }));
    EXPECT_EQ(results("libusb_bulk_transfer", LIBUSB_ERROR_OVERFLOW), 0);
    for (const TrafficEntry& e : usb_calls("libusb_bulk_transfer")) {
        if (e.direction == TrafficEntry::Direction::In) {
            EXPECT_EQ(e.requested % sim::usb::kHighSpeedPacket, 0u)
                << "a transfer of " << e.requested << " bytes is not whole packets";
        }
    }
}

TEST_F(UsbReceivePath, WithoutSendImmediateTheAnswerWaitsForTheLatencyTimer) {
    const Duration asked = clock_.now();
    write({0x81});
    std::uint8_t b = 0;
    std::uint32_t read = 0;
    ASSERT_EQ(FT_Read(h_, &b, 1, &read), FT_OK);
    EXPECT_EQ(read, 1u);
    EXPECT_GE(clock_.now() - asked, std::chrono::milliseconds(2));

    const Duration flushed = clock_.now();
    write({0x81, 0x87});
    ASSERT_EQ(FT_Read(h_, &b, 1, &read), FT_OK);
    EXPECT_EQ(read, 1u);
    EXPECT_LT(clock_.now() - flushed, std::chrono::milliseconds(1)) << "0x87 sends it at once";
}

// Every read of the program asks the queue first. With an answer waiting that costs one USB
// read; with nothing waiting, one latency period and no more.
TEST_F(UsbReceivePath, TheQueueStatusTakesAWaitingAnswerAtOnceAndWaitsOneLatencyForNone) {
    write({0x81, 0x83, 0x87});
    clock_.advance(std::chrono::milliseconds(1));
    const Duration asked = clock_.now();
    std::uint32_t waiting = 0;
    ASSERT_EQ(FT_GetQueueStatus(h_, &waiting), FT_OK);
    EXPECT_EQ(waiting, 2u);
    EXPECT_EQ(clock_.now(), asked) << "no USB read waited for the status bytes alone";

    std::uint8_t answer[2] = {};
    std::uint32_t read = 0;
    ASSERT_EQ(FT_Read(h_, answer, 2, &read), FT_OK);
    EXPECT_EQ(read, 2u);
    ASSERT_EQ(FT_GetQueueStatus(h_, &waiting), FT_OK);
    EXPECT_EQ(waiting, 0u);
    EXPECT_LE(clock_.now() - asked, std::chrono::milliseconds(2));
}

TEST_F(UsbReceivePath, APurgeDropsAnswersTheChipStillHolds) {
    write({0x81, 0x83});
    ASSERT_EQ(FT_Purge(h_, FT_PURGE_RX | FT_PURGE_TX), FT_OK);
    clock_.advance(std::chrono::milliseconds(5));
    std::uint32_t waiting = 99;
    ASSERT_EQ(FT_GetQueueStatus(h_, &waiting), FT_OK);
    EXPECT_EQ(waiting, 0u);
}

TEST_F(UsbReceivePath, AShortReadStillReturnsEveryByteOnTheNextRead) {
    sim::FaultRule shortRead;
    shortRead.op = "FT_Read";
    shortRead.kind = sim::FaultKind::ShortRead;
    shortRead.limit = 1;
    shortRead.times = 1;
    bench().faults().add(shortRead);
    write({0x81, 0x83, 0x87});
    std::uint8_t got[2] = {0, 0};
    std::uint32_t read = 0;
    ASSERT_EQ(FT_Read(h_, got, 2, &read), FT_OK);
    EXPECT_EQ(read, 2u) << "D2XX keeps reading until its time-out";
}

// libusb has no short bulk OUT transfer that succeeds: a transfer the chip stops taking ends
// in a time-out, with the count that went. libftdi1 then fails the whole write.
TEST_F(UsbReceivePath, AWriteTheChipStopsTakingFailsAfterItsTimeOutWithItsHeadSent) {
    ASSERT_EQ(FT_SetTimeouts(h_, 300, 300), FT_OK);
    sim::FaultRule cut;
    cut.op = "FT_Write";
    cut.kind = sim::FaultKind::ShortWrite;
    cut.limit = 3;
    bench().faults().add(cut);
    // A pin write, then a pin read sent at once: only the pin write reaches the chip.
    const std::vector<std::uint8_t> frame{0x80, 0xA8, 0xFB, 0x81, 0x87};
    const Duration start = clock_.now();
    std::uint32_t written = 99;
    EXPECT_EQ(FT_Write(h_, frame.data(), static_cast<std::uint32_t>(frame.size()), &written),
              FT_IO_ERROR);
    EXPECT_EQ(written, 0u) << "libftdi1 keeps no count of a failed write";
    EXPECT_EQ(clock_.now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(bench().pin_levels(board_bridge()) & 0xFB, 0xA8);
    clock_.advance(std::chrono::milliseconds(5));
    std::uint32_t waiting = 99;
    ASSERT_EQ(FT_GetQueueStatus(h_, &waiting), FT_OK);
    EXPECT_EQ(waiting, 0u) << "the pin read never reached the chip";
}

TEST_F(UsbReceivePath, AnUnplugMidRunFailsEveryLaterCall) {
    bench().unplug(board_bridge());
    std::uint32_t written = 0;
    const std::uint8_t cmd = 0x81;
    EXPECT_NE(FT_Write(h_, &cmd, 1, &written), FT_OK);
    std::uint32_t rx = 0;
    std::uint32_t tx = 0;
    std::uint32_t events = 0;
    EXPECT_NE(FT_GetStatus(h_, &rx, &tx, &events), FT_OK);
    bench().plug(board_bridge());
    EXPECT_NE(FT_Write(h_, &cmd, 1, &written), FT_OK) << "a replugged chip needs a new open";
}

}  // namespace
}  // namespace veld::test
