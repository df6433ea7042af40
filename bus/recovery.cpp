#include "bus/recovery.h"

#include <cstdint>
#include <cstdio>

#include "bus/setup.h"
#include "link/discovery.h"
#include "link/link_state.h"
#include "platform/rte/rte.h"
#include "report/report.h"

namespace {

constexpr int kPurgeAttempts = 10;
/// Bytes waiting after the reset are drained here and dropped.
constexpr std::uint32_t kPurgeScratchSize = 65536;
std::uint8_t g_purgeScratch[kPurgeScratchSize];

/// Settle time after the reset request before the queue is looked at.
constexpr double kResetSettleSeconds = 0.003;
/// A bridge that was just lost gets this long to come back before it is opened again.
constexpr double kReopenWaitSeconds = 0.1;

int as_int(FT_STATUS status) {
    return static_cast<int>(status);
}

}  // namespace

void maxPurge(FT_HANDLE handle) {
    for (int attempt = 1; attempt <= kPurgeAttempts; ++attempt) {
        const FT_STATUS resetStatus = FT_ResetDevice(handle);
        if (resetStatus != FT_OK)
            std::printf("FT_ResetDevice: ftStatus = %d", as_int(resetStatus));
        Delay(kResetSettleSeconds);
        std::uint32_t waiting = 0;
        FT_STATUS status = resetStatus | FT_GetQueueStatus(handle, &waiting);
        if (status != FT_OK) {
            std::printf("FT_GetQueueStatus: ftStatus = %d\n", as_int(status));
            std::printf("FT_Read: ftStatus = %d\n", as_int(status));
        } else if (waiting > 0) {
            const std::uint32_t toRead = waiting > kPurgeScratchSize ? kPurgeScratchSize : waiting;
            std::uint32_t drained = 0;
            // The drained bytes are stale; the two purges below empty whatever is left.
            static_cast<void>(FT_Read(handle, g_purgeScratch, toRead, &drained));
        }
        status |= FT_Purge(handle, kPurgeBoth);
        status |= FT_Purge(handle, kPurgeBoth);
        if (status == FT_OK)
            return;
        std::printf("FT_Purge: ftStatus = %d\n", as_int(status));
    }
    ioErr("Max Purge--Too Many Retries");
}

void ioErr(const char* message) {
    DbugFormat("I/O Error -- %s\n", message);
    DbugOut();
    // No mark on the board here: the failures that land here are reads, queries and purges,
    // which move no chip select. A pin command cut short has marked it where it was sent.
    if (g_link.ftHandle == FT_NOT_OPEN || usb_aliveQ() == 0) {
        Delay(kReopenWaitSeconds);
        // The supervisor finds the link as this open left it on its next pass.
        static_cast<void>(init_usb());
    }
    init_SPI();
}

void bugChk(const char* message) {
    MessagePopup("Bug Detected", message);
    // A quit asked for while the box was up dismissed it: the exit sequence follows this
    // callback and closes the bridge, so setting it up again would only delay it.
    if (QuitSignalHeld() != 0)
        return;
    init_SPI();
}
