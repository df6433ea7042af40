#include "bus/spi.h"

#include <cstdio>
#include <span>

#include "bus/bus_state.h"
#include "bus/frames.h"
#include "link/board_health.h"
#include "link/link_state.h"
#include "platform/d2xx/d2xx.h"
#include "platform/rte/rte.h"
#include "ui/core/debug_output.h"

namespace {

/// The switch needs this long to clock its byte out before the answer is fetched.
constexpr double kReadSettleSeconds = 0.003;

frames::Directions current_directions() {
    return frames::directions(g_bus.lowDriveEnable, g_bus.highDriveEnable);
}

}  // namespace

void wrt_SPI(unsigned count, const std::uint8_t* data, unsigned cs) {
    const unsigned dataBytes = count & 0xFFFFu;
    if (dataBytes == 0 || dataBytes > frames::kMaxWriteBytes || data == nullptr) {
        DbugFormat("SPI write of %u bytes not sent: a frame carries 1 to %u bytes. (wrt_SPI)\n",
                   dataBytes, static_cast<unsigned>(frames::kMaxWriteBytes));
        DbugOut();
        return;
    }
    const frames::WriteFrame frame =
        frames::build_write_frame(std::span<const std::uint8_t>(data, dataBytes), cs,
                                  g_bus.spiModeWord, current_directions());

    std::uint32_t written = 0;
    const FT_STATUS status = FT_Write(g_link.ftHandle, frame.bytes.data(),
                                      static_cast<std::uint32_t>(frame.length), &written);
    if (status != FT_OK) {
        if (status == FT_IO_ERROR) {
            DbugFormat("IO Error on write\n");
        } else {
            DbugFormat("FT Status: %d\n", static_cast<int>(status));
        }
        DbugOut();
    }
    if (written != frame.length) {
        DbugFormat("Wrong number of bytes sent.  %d instead of %d.  (wrt_SPI)\n",
                   static_cast<int>(written), static_cast<int>(frame.length));
        DbugOut();
    }
    // A frame cut anywhere leaves the switch short of its byte, or the engine taking the next
    // frame's bytes as the rest of this one (a cut in the length field makes it clock up to
    // 64 KiB of whatever follows into the switch).
    if (status != FT_OK || written != frame.length)
        mark_board_unconfigured("A switch write did not reach the board in full.");
}

const std::uint8_t* rd_SPI(unsigned count, unsigned cs) {
    g_bus.lastReadReceived = 0;
    const FT_HANDLE handle = g_link.ftHandle;
    if (handle == FT_NOT_OPEN)
        return nullptr;
    const auto bytesToRead = static_cast<std::uint8_t>(count & 0xFFu);
    if (bytesToRead == 0)
        return nullptr;
    const auto frame =
        frames::build_read_frame(bytesToRead, cs, g_bus.spiModeWord, current_directions());

    std::uint32_t written = 0;
    // A frame that did not go out shows as a short read below, which is reported. Cut, it
    // leaves the switch's chip select low or the engine taking the next frame as its rest.
    if (FT_Write(handle, frame.data(), static_cast<std::uint32_t>(frame.size()), &written) !=
            FT_OK ||
        written != frame.size()) {
        mark_board_unconfigured("A switch read did not reach the board in full.");
    }
    Delay(kReadSettleSeconds);
    std::uint32_t waiting = 0;
    // The read below waits for its bytes up to the time-out, so the queue count is not needed.
    static_cast<void>(FT_GetQueueStatus(handle, &waiting));
    std::uint32_t received = 0;
    const FT_STATUS readStatus = FT_Read(handle, g_bus.readBuffer, bytesToRead, &received);
    g_bus.lastReadReceived = received;
    if (received != bytesToRead) {
        std::printf(
            "\n Number of bytes returned does not equal number of bytes to read (  %d  != %d )\n",
            static_cast<int>(received), static_cast<int>(bytesToRead));
    }
    if (readStatus != FT_OK)
        std::printf("\n Unable to write to MPSSE! \n");
    return g_bus.readBuffer;
}
