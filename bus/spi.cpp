#include "bus/spi.h"

#include <cstdio>
#include <span>

#include "bus/bus_state.h"
#include "bus/frames.h"
#include "bus/setup.h"
#include "link/board_health.h"
#include "link/link_state.h"
#include "platform/d2xx/d2xx.h"
#include "platform/rte/rte.h"
#include "report/report.h"

namespace {

/// The switch needs this long to clock its byte out before the answer is fetched.
constexpr double kReadSettleSeconds = 0.003;

frames::Directions current_directions() {
    return frames::directions(g_bus.lowDriveEnable, g_bus.highDriveEnable);
}

/// Reports a frame write that failed or went out short, naming @p who.
void report_frame_write(FT_STATUS status, std::uint32_t written, std::size_t length,
                        const char* who) {
    if (status != FT_OK) {
        if (status == FT_IO_ERROR) {
            DbugFormat("IO Error on write\n");
        } else {
            DbugFormat("FT Status: %d\n", static_cast<int>(status));
        }
        DbugOut();
        // What the bridge library itself said of the failure, where its backend keeps it.
        if (const char* words = FT_LastLibraryError()) {
            DbugFormat("%s\n", words);
            DbugOut();
        }
    }
    if (written != length) {
        DbugFormat("Wrong number of bytes sent.  %d instead of %d.  (%s)\n",
                   static_cast<int>(written), static_cast<int>(length), who);
        DbugOut();
    }
}

/// Records whether a frame on a chip select reached the chip whole. A frame cut anywhere
/// leaves the device short of its bytes, or the engine taking the next frame's bytes as the
/// rest of this one (a cut in the length field makes it clock up to 64 KiB of whatever
/// follows); one sent while the engine may still wait for the rest of an earlier command may
/// be taken the same way. Either may have clocked the switch, so the board is marked.
void note_frame(bool whole, const char* cutWhy) {
    g_bus.lastFrameWhole = 0;
    if (!whole) {
        mark_board_unconfigured(cutWhy);
    } else if (mpsse_may_be_out_of_step()) {
        mark_board_unconfigured(
            "A switch frame went out while the bridge's command engine may have been out of "
            "step.");
    } else {
        g_bus.lastFrameWhole = 1;
    }
}

/// A frame ends with every line idle; SCK, SDO and SDI go back to what the debug panel last
/// set. A pin command that did not go out whole has marked the board, which is all there is
/// to do about it here.
void put_back_after_frame() {
    static_cast<void>(put_back_pin_overrides());
}

}  // namespace

void wrt_SPI(unsigned count, const std::uint8_t* data, unsigned cs) {
    g_bus.lastFrameWhole = 0;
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
    report_frame_write(status, written, frame.length, "wrt_SPI");
    note_frame(status == FT_OK && written == frame.length,
               "A switch write did not reach the board in full.");
    if (g_bus.lastFrameWhole != 0)
        put_back_after_frame();
}

const std::uint8_t* xfer_SPI(unsigned count, const std::uint8_t* data, unsigned cs) {
    g_bus.lastFrameWhole = 0;
    g_bus.lastReadReceived = 0;
    const unsigned dataBytes = count & 0xFFFFu;
    if (dataBytes == 0 || dataBytes > frames::kMaxWriteBytes || data == nullptr) {
        DbugFormat("SPI exchange of %u bytes not sent: a frame carries 1 to %u bytes. (xfer_SPI)\n",
                   dataBytes, static_cast<unsigned>(frames::kMaxWriteBytes));
        DbugOut();
        return nullptr;
    }
    const FT_HANDLE handle = g_link.ftHandle;
    const frames::ExchangeFrame frame =
        frames::build_exchange_frame(std::span<const std::uint8_t>(data, dataBytes), cs,
                                     g_bus.spiModeWord, current_directions());
    std::uint32_t written = 0;
    const FT_STATUS status =
        FT_Write(handle, frame.bytes.data(), static_cast<std::uint32_t>(frame.length), &written);
    report_frame_write(status, written, frame.length, "xfer_SPI");
    const bool whole = status == FT_OK && written == frame.length;
    note_frame(whole, "A switch write did not reach the board in full.");
    if (!whole)
        return nullptr;
    put_back_after_frame();
    Delay(kReadSettleSeconds);
    std::uint32_t waiting = 0;
    // The read below waits for its bytes up to the time-out, so the queue count is not needed.
    static_cast<void>(FT_GetQueueStatus(handle, &waiting));
    std::uint32_t received = 0;
    const FT_STATUS readStatus = FT_Read(handle, g_bus.readBuffer, dataBytes, &received);
    g_bus.lastReadReceived = received;
    if (readStatus != FT_OK || received != dataBytes) {
        DbugFormat("Switch read-back lost: %d of %d bytes.  (xfer_SPI)\n",
                   static_cast<int>(received), static_cast<int>(dataBytes));
        DbugOut();
        return nullptr;
    }
    return g_bus.readBuffer;
}

bool drop_stale_answers() {
    return FT_Purge(g_link.ftHandle, FT_PURGE_RX) == FT_OK;
}

bool receive_queue_empty() {
    std::uint32_t waiting = 0;
    return FT_GetQueueStatus(g_link.ftHandle, &waiting) == FT_OK && waiting == 0;
}

const std::uint8_t* rd_SPI(unsigned count, unsigned cs) {
    g_bus.lastReadReceived = 0;
    g_bus.lastFrameWhole = 0;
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
    const FT_STATUS writeStatus =
        FT_Write(handle, frame.data(), static_cast<std::uint32_t>(frame.size()), &written);
    note_frame(writeStatus == FT_OK && written == frame.size(),
               "A switch read did not reach the board in full.");
    if (g_bus.lastFrameWhole != 0)
        put_back_after_frame();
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
