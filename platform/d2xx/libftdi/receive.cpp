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
    if (rx.space() == 0)
        return FT_OK;
    // ftdi_read_data goes on reading until it has the count asked for or a USB read brings
    // the status bytes alone, which the chip sends only when its latency timer runs out: a
    // poll for more than the chip holds would wait out a latency period every time, after
    // the data had come. A poll for one byte ends with the first read that brings data, and
    // libftdi1 keeps the rest of that read, which is then taken without another transfer.
    std::array<std::uint8_t, kPollChunk> chunk{};
    int n = port.read_data(chunk.data(), 1);
    if (n < 0)
        return map_status(FtdiOp::Read, n);
    // The counts taken are always n: a read never asks for more than the space left.
    static_cast<void>(rx.append(chunk.data(), static_cast<std::size_t>(std::min(n, 1))));
    while (n > 0 && rx.space() > 0) {
        const int held = port.buffered();
        if (held <= 0)
            break;
        const auto ask = std::min({static_cast<std::size_t>(held), chunk.size(), rx.space()});
        n = port.read_data(chunk.data(), static_cast<int>(ask));
        if (n < 0)
            return map_status(FtdiOp::Read, n);
        static_cast<void>(rx.append(chunk.data(), std::min(static_cast<std::size_t>(n), ask)));
    }
    return FT_OK;
}

}  // namespace veld::ftdi
