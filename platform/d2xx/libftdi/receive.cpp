#include "platform/d2xx/libftdi/receive.h"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/d2xx/libftdi/status_map.h"

namespace veld::ftdi {

namespace {
// One USB read asks for no more than this; libftdi1 keeps any surplus of a transfer in its
// own buffer for the next call.
constexpr std::uint32_t kReadChunk = 65536;
constexpr std::size_t kPollChunk = 4096;
constexpr int kMaxPollReads = 16;
}  // namespace

ReadResult read_with_timeout(FtdiPort& port, RxBuffer& rx, std::uint8_t* dest, std::uint32_t count,
                             Duration timeout) {
    auto got = static_cast<std::uint32_t>(rx.take(dest, count));
    Clock& clk = clock();
    const Duration deadline = clk.now() + timeout;
    while (got < count) {
        const std::uint32_t ask = std::min(count - got, kReadChunk);
        int n = port.read_data(dest + got, static_cast<int>(ask));
        if (n < 0) {
            const FT_STATUS st = map_status(FtdiOp::Read, n);
            if (st != FT_OK)
                return {st, got};
            n = 0;  // a transfer time-out: nothing came this time
        }
        got += std::min(static_cast<std::uint32_t>(n), ask);
        if (got >= count || clk.now() >= deadline)
            break;
        // ftdi_read_data returns early, often with nothing, whenever a USB read brings only
        // the chip's two status bytes; D2XX keeps waiting until its own time-out.
        if (n == 0)
            clk.sleep_for(kEmptyReadPause);
    }
    return {FT_OK, got};
}

FT_STATUS poll_into(FtdiPort& port, RxBuffer& rx) {
    std::array<std::uint8_t, kPollChunk> chunk{};
    for (int i = 0; i < kMaxPollReads && rx.space() > 0; ++i) {
        const std::size_t ask = std::min(chunk.size(), rx.space());
        const int n = port.read_data(chunk.data(), static_cast<int>(ask));
        if (n < 0)
            return map_status(FtdiOp::Read, n);
        if (n == 0)
            break;
        // The count taken is always n: ask never exceeds the space left.
        static_cast<void>(rx.append(chunk.data(), std::min(static_cast<std::size_t>(n), ask)));
    }
    return FT_OK;
}

}  // namespace veld::ftdi
