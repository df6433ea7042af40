#include "bus/gpio.h"

#include <cstdint>

#include "bus/answer_wait.h"
#include "bus/bus_state.h"
#include "bus/frames.h"
#include "bus/recovery.h"
#include "bus/setup.h"
#include "link/board_health.h"
#include "link/link_state.h"
#include "platform/d2xx/d2xx.h"
#include "platform/mpsse/mpsse_vocabulary.h"
#include "platform/rte/rte.h"
#include "report/report.h"

namespace {

constexpr int kPinWriteAttempts = 9;
/// The engine answers the read pair with one byte per bus half.
constexpr std::uint32_t kBusAnswerBytes = 2;
constexpr double kBusReadSettleSeconds = 0.003;
constexpr double kPinReadSettleSeconds = 0.001;
constexpr double kPinWriteSettleSeconds = 0.003;
/// Why the board is in doubt after a command that went out while the engine may have been
/// waiting for the rest of an earlier one.
constexpr const char* kThroughSuspectEngine =
    "A pin command went out while the bridge's command engine may have been out of step.";

int buffered_bus_value(const std::uint8_t (&buffer)[2]) {
    return frames::bus_value(buffer[0], buffer[1]);
}

/// One read-modify-write. Each step takes the handle current at that step: when a recovery
/// opened the bridge again, the rest of the attempt and the remaining attempts work on the new
/// handle. @return true when a step failed (each failure has been reported and recovered).
/// Sets @p ended when the read was answered by a wrong byte count, which stops the operation.
bool pin_write_attempt(int bit, int value, bool& ended) {
    bool failed = false;
    auto fail = [&failed](const char* message) {
        ioErr(message);
        failed = true;
    };
    if (FT_Purge(g_link.ftHandle, kPurgeBoth) != FT_OK)
        fail("Error on FT_Purge (writeFtBus, A)\n");

    // The other lines are read back over USB rather than taken from a copy kept here: a
    // transaction, a set-up or the switch's own data line may have changed them since.
    const auto readPair = frames::gpio_read_pair();
    std::uint32_t written = 0;
    const FT_STATUS writeStatus =
        FT_Write(g_link.ftHandle, readPair.data(), readPair.size(), &written);
    if (writeStatus != FT_OK)
        fail("Error on FT_Write (writeFtBus)\n");
    if (written != readPair.size()) {
        fail(
            "Error on FT_Write (writeFtBus): Number of bytes sent does not match number "
            "requested\n");
    }
    // The 1 ms is the least wait: the answer may reach the queue later, on a busy machine.
    std::uint32_t waiting = 0;
    const FT_STATUS queueStatus =
        wait_for_answer(g_link.ftHandle, kBusAnswerBytes, kPinReadSettleSeconds, waiting);
    if (queueStatus != FT_OK || writeStatus != FT_OK)
        fail("Error on FT GetQueueStatus (writeFtBus)\n");
    if (waiting != kBusAnswerBytes) {
        ioErr("Error on FT GetQueueStatus (writeFtBus): Wrong number of bytes returned");
        DbugFormat("(%d)\n", static_cast<int>(waiting));
        DbugOut();
        ended = true;
        return true;
    }
    std::uint32_t received = 0;
    if (FT_Read(g_link.ftHandle, g_bus.pinWriteBuffer, kBusAnswerBytes, &received) != FT_OK) {
        fail("Error on FT Read (writeFtBus)\n");
    }
    if (received != kBusAnswerBytes)
        fail("Wrong number of bytes returned on Parallel Update (not 2)\n");

    const std::uint16_t newValue = frames::rmw_bus_value(
        frames::bus_value(g_bus.pinWriteBuffer[0], g_bus.pinWriteBuffer[1]), bit, value);
    const auto command = frames::pin_set_command(
        newValue, frames::directions(g_bus.lowDriveEnable, g_bus.highDriveEnable));
    std::uint32_t setWritten = 0;
    // A pin command that did not wholly go out leaves the engine waiting for the rest of it
    // and taking the next bytes sent as its arguments: the switch's chip select and clock
    // may have moved, so the switch may no longer hold what was written to it.
    const FT_STATUS setStatus =
        FT_Write(g_link.ftHandle, command.data(), command.size(), &setWritten);
    if (setStatus != FT_OK || setWritten != command.size()) {
        mark_board_unconfigured("A pin command did not reach the bridge in full.");
    } else if (mpsse_may_be_out_of_step()) {
        mark_board_unconfigured(kThroughSuspectEngine);
    }
    Delay(kPinWriteSettleSeconds);
    std::uint32_t extra = 0;
    const FT_STATUS afterStatus = FT_GetQueueStatus(g_link.ftHandle, &extra);
    if (afterStatus != FT_OK || setStatus != FT_OK || extra != 0) {
        fail("Extraneous bytes in receive buffer after a write (writeFtBus)\n");
    }
    return failed;
}

}  // namespace

int readFtBus() {
    // Each step takes the handle current at that step: a recovery may have opened it again.
    if (FT_Purge(g_link.ftHandle, kPurgeBoth) != FT_OK)
        ioErr("Error on FT_Purge (readFtBus, A)\n");
    const auto readPair = frames::gpio_read_pair();
    std::uint32_t written = 0;
    if (FT_Write(g_link.ftHandle, readPair.data(), readPair.size(), &written) != FT_OK) {
        ioErr("Error on FT_Write (readFtBus, A)\n");
    }
    if (written != readPair.size()) {
        ioErr(
            "Error on FT_Write (readFtBus, A): Number of bytes sent does not match number "
            "requested\n");
    }
    std::uint32_t waiting = 0;
    if (wait_for_answer(g_link.ftHandle, kBusAnswerBytes, kBusReadSettleSeconds, waiting) !=
        FT_OK) {
        ioErr("Error on FT GetQueueStatus (readFtBus, A)\n");
    }
    if (waiting != kBusAnswerBytes) {
        ioErr("Error on FT GetQueueStatus (readFtBus, A): Wrong number of bytes returned\n");
        return buffered_bus_value(g_bus.busReadBuffer);
    }
    std::uint32_t received = 0;
    if (FT_Read(g_link.ftHandle, g_bus.busReadBuffer, kBusAnswerBytes, &received) != FT_OK) {
        ioErr("Error on FT Read (readFtBus, A)\n");
    }
    if (received != kBusAnswerBytes)
        ioErr("Wrong number of bytes returned on A Parallel Readback (not 2)\n");
    return buffered_bus_value(g_bus.busReadBuffer);
}

void writeFtBus(int bit, int value) {
    for (int attempt = 1; attempt <= kPinWriteAttempts; ++attempt) {
        bool ended = false;
        const bool failed = pin_write_attempt(bit, value, ended);
        if (ended || !failed)
            return;
    }
    bugChk("writeFtBus Too Many Retries");
}

namespace {

/// The service engineer drives one of SCK, SDO and SDI: kept, so that every set-up (which
/// drives them idle) puts it back.
void drive_overridable(int bit, int value) {
    const auto line = static_cast<std::uint8_t>(1u << bit);
    g_bus.pinOverrides = static_cast<std::uint8_t>(value != 0 ? (g_bus.pinOverrides | line)
                                                              : (g_bus.pinOverrides & ~line));
    writeFtBus(bit, value);
}

}  // namespace

int debugClk(int value) {
    drive_overridable(pins::SCK_BIT, value);
    return 0;
}

int debugSDO(int value) {
    drive_overridable(pins::SDO_BIT, value);
    return 0;
}

int debugDat(int value) {
    drive_overridable(pins::SDI_BIT, value);
    return 0;
}
