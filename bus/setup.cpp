#include "bus/setup.h"

#include <cstdint>

#include "bus/answer_wait.h"
#include "bus/bus_state.h"
#include "bus/frames.h"
#include "link/board_health.h"
#include "link/link_state.h"
#include "link/supervisor_state.h"
#include "platform/d2xx/d2xx.h"
#include "platform/rte/rte.h"
#include "report/report.h"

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

/// Sends the sync probe and reads its answer. @return true when the engine answered exactly so.
bool sync_probe_answered() {
    const FT_HANDLE handle = g_link.ftHandle;
    const auto probe = frames::sync_probe();
    std::uint32_t written = 0;
    if (FT_Write(handle, probe.data(), probe.size(), &written) != FT_OK ||
        written != probe.size()) {
        return false;
    }
    const auto expected = frames::sync_answer();
    std::uint32_t waiting = 0;
    // Any other count, once the answer has had its time, is an engine out of step or bytes
    // from elsewhere; either way the next set-up starts from a purge, so nothing is read here
    // that would wait for the time-out.
    if (wait_for_answer(handle, expected.size(), kSettleSeconds, waiting) != FT_OK ||
        waiting != expected.size()) {
        return false;
    }
    decltype(frames::sync_answer()) answer{};
    std::uint32_t received = 0;
    if (FT_Read(handle, answer.data(), answer.size(), &received) != FT_OK ||
        received != answer.size()) {
        return false;
    }
    return answer == expected;
}

}  // namespace

void init_SPI_A() {
    const FT_HANDLE handle = g_link.ftHandle;
    // The set-up goes on whatever each call gives: a later set-up repeats every step, and
    // with no bridge open all of them fail without effect. A step that failed may leave the
    // engine parsing out of step with the host; it sends no switch frame, so the switch holds
    // what it held, and the supervisor's next pass checks the engine and sets it up again.
    const FT_STATUS resetStatus = FT_ResetDevice(handle);
    Delay(kSettleSeconds);
    std::uint32_t waiting = 0;
    const FT_STATUS queueStatus = FT_GetQueueStatus(handle, &waiting);
    if (resetStatus == FT_OK && queueStatus == FT_OK && waiting > 0) {
        std::uint32_t drained = 0;
        // Stale answers are dropped; a short drain is caught by the check after the set-up.
        static_cast<void>(FT_Read(handle, g_setupScratch, bounded(waiting), &drained));
    }
    FT_STATUS steps = resetStatus;
    steps |= FT_SetUSBParameters(handle, kUsbTransferSize, kUsbTransferSize);
    steps |= FT_SetChars(handle, 0, 0, 0, 0);
    steps |= FT_SetTimeouts(handle, kTimeoutMs, kTimeoutMs);
    steps |= FT_SetLatencyTimer(handle, kLatencyMs);
    steps |= FT_SetFlowControl(handle, FT_FLOW_NONE, 0, 0);
    steps |= FT_SetBreakOff(handle);
    // The bit mode is reset before MPSSE is enabled, so the engine starts from a clean state.
    steps |= FT_SetBitMode(handle, 0, FT_BITMODE_RESET);
    steps |= FT_SetBitMode(handle, 0, FT_BITMODE_MPSSE);
    g_bus.lowDriveEnable = 1;
    g_bus.highDriveEnable = 1;

    const auto block = frames::setup_block();
    std::uint32_t written = 0;
    steps |= FT_Write(handle, block.data(), block.size(), &written);
    // The block drives SCK and SDO low: what the service engineer set on the debug panel is
    // put back, as the switch's own overrides are by the write-back.
    if (!put_back_pin_overrides())
        steps |= FT_OTHER_ERROR;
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
    // An answer to a block that asks for none means the engine took some of it otherwise.
    if (steps != FT_OK || written != block.size() || leftover > 0)
        g_supervisor.engineSuspect = 1;
}

void init_SPI() {
    init_SPI_A();
}

bool put_back_pin_overrides() {
    if ((g_bus.pinOverrides & kOverridableLines) == 0)
        return true;
    const auto command =
        frames::pin_set_command(frames::idle_with_overrides(g_bus.pinOverrides),
                                frames::directions(g_bus.lowDriveEnable, g_bus.highDriveEnable));
    std::uint32_t written = 0;
    const FT_STATUS status = FT_Write(g_link.ftHandle, command.data(), command.size(), &written);
    if (status == FT_OK && written == command.size())
        return true;
    // Cut short, it leaves the engine taking the next bytes as its arguments.
    mark_board_unconfigured("A pin command did not reach the bridge in full.");
    return false;
}

bool mpsse_may_be_out_of_step() {
    return g_supervisor.engineSuspect != 0;
}

bool mpsse_in_step() {
    const bool inStep = sync_probe_answered();
    g_supervisor.engineSuspect = inStep ? 0 : 1;
    return inStep;
}
