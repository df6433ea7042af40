#include "bus/setup.h"

#include <cstdint>

#include "bus/bus_state.h"
#include "bus/frames.h"
#include "link/link_state.h"
#include "platform/d2xx/d2xx.h"
#include "platform/rte/rte.h"
#include "ui/core/debug_output.h"

namespace {

/// Bytes drained from the receive queue before and after the set-up are dropped here.
constexpr std::uint32_t kScratchSize = 32768;
std::uint8_t g_setupScratch[kScratchSize];

/// Settle time after a reset or a command block before the queue is looked at.
constexpr double kSettleSeconds = 0.003;

constexpr std::uint32_t kUsbTransferSize = 256;
constexpr std::uint32_t kTimeoutMs = 3000;
/// A short latency gets the answers to read commands back quickly.
constexpr std::uint8_t kLatencyMs = 2;

std::uint32_t bounded(std::uint32_t waiting) {
    return waiting > kScratchSize ? kScratchSize : waiting;
}

}  // namespace

void init_SPI_A() {
    const FT_HANDLE handle = g_link.ftHandle;
    // The set-up goes on whatever each call gives: a later set-up repeats every step, and
    // with no bridge open all of them fail without effect.
    const FT_STATUS resetStatus = FT_ResetDevice(handle);
    Delay(kSettleSeconds);
    std::uint32_t waiting = 0;
    const FT_STATUS queueStatus = FT_GetQueueStatus(handle, &waiting);
    if (resetStatus == FT_OK && queueStatus == FT_OK && waiting > 0) {
        std::uint32_t drained = 0;
        // Stale answers are dropped; a short drain is caught by the check after the set-up.
        static_cast<void>(FT_Read(handle, g_setupScratch, bounded(waiting), &drained));
    }
    static_cast<void>(FT_SetUSBParameters(handle, kUsbTransferSize, kUsbTransferSize));
    static_cast<void>(FT_SetChars(handle, 0, 0, 0, 0));
    static_cast<void>(FT_SetTimeouts(handle, kTimeoutMs, kTimeoutMs));
    static_cast<void>(FT_SetLatencyTimer(handle, kLatencyMs));
    static_cast<void>(FT_SetFlowControl(handle, FT_FLOW_NONE, 0, 0));
    static_cast<void>(FT_SetBreakOff(handle));
    // The bit mode is reset before MPSSE is enabled, so the engine starts from a clean state.
    static_cast<void>(FT_SetBitMode(handle, 0, FT_BITMODE_RESET));
    static_cast<void>(FT_SetBitMode(handle, 0, FT_BITMODE_MPSSE));
    g_bus.lowDriveEnable = 1;
    g_bus.highDriveEnable = 1;

    const auto block = frames::setup_block();
    std::uint32_t written = 0;
    // A lost block shows at the next transaction, whose failure is reported there.
    static_cast<void>(FT_Write(handle, block.data(), block.size(), &written));
    Delay(kSettleSeconds);

    std::uint32_t leftover = 0;
    // A failed query leaves the count at 0: there is then nothing to drain or report.
    static_cast<void>(FT_GetQueueStatus(handle, &leftover));
    if (leftover > 0) {
        std::uint32_t drained = 0;
        // The bytes are dropped in any case; the report gives how many arrived.
        static_cast<void>(FT_Read(handle, g_setupScratch, bounded(leftover), &drained));
        DbugFormat(
            "There was unexpected data in the receive buffer after initialization: %d bytes out "
            "of %d.\n",
            static_cast<int>(drained), static_cast<int>(leftover));
        DbugOut();
    }
}

void init_SPI() {
    init_SPI_A();
}
