// Data path of the bridge API: read, write, queue status, purge and reset, and the receive
// queue and loops under them.

#include "platform/d2xx/libftdi/data.h"

#include <algorithm>
#include <array>
#include <climits>
#include <limits>

#include "platform/d2xx/libftdi/backend.h"
#include "platform/d2xx/libftdi/errors.h"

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
            const FT_STATUS st = port_status(FtdiOp::Read, n, port);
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
        return port_status(FtdiOp::Read, n, port);
    // The counts taken are always n: a read never asks for more than the space left.
    static_cast<void>(rx.append(chunk.data(), static_cast<std::size_t>(std::min(n, 1))));
    while (n > 0 && rx.space() > 0) {
        const int held = port.buffered();
        if (held <= 0)
            break;
        const auto ask = std::min({static_cast<std::size_t>(held), chunk.size(), rx.space()});
        n = port.read_data(chunk.data(), static_cast<int>(ask));
        if (n < 0)
            return port_status(FtdiOp::Read, n, port);
        static_cast<void>(rx.append(chunk.data(), std::min(static_cast<std::size_t>(n), ask)));
    }
    return FT_OK;
}

std::size_t RxBuffer::append(const std::uint8_t* data, std::size_t count) {
    const std::size_t n = std::min(count, space());
    for (std::size_t i = 0; i < n; ++i) {
        bytes_[(head_ + size_ + i) % kCapacity] = data[i];
    }
    size_ += n;
    return n;
}

std::size_t RxBuffer::take(std::uint8_t* dest, std::size_t count) {
    const std::size_t n = std::min(count, size_);
    for (std::size_t i = 0; i < n; ++i) {
        dest[i] = bytes_[(head_ + i) % kCapacity];
    }
    head_ = (head_ + n) % kCapacity;
    size_ -= n;
    if (size_ == 0)
        head_ = 0;
    return n;
}

}  // namespace veld::ftdi

namespace ft = veld::ftdi;

FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, std::uint32_t toRead,
                  std::uint32_t* bytesReturned) {
    ft::OpenDevice* device = ft::enter(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    if (buffer == nullptr || bytesReturned == nullptr)
        return FT_INVALID_PARAMETER;
    const ft::ReadResult r =
        ft::read_with_timeout(*device->port, device->rx, static_cast<std::uint8_t*>(buffer), toRead,
                              device->read_timeout);
    *bytesReturned = r.count;
    return r.status;
}

FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, std::uint32_t toWrite,
                   std::uint32_t* bytesWritten) {
    ft::OpenDevice* device = ft::enter(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    if (buffer == nullptr || bytesWritten == nullptr)
        return FT_INVALID_PARAMETER;
    *bytesWritten = 0;
    if (toWrite == 0)
        return FT_OK;
    // ftdi_write_data takes an int count; a larger write goes as a short one.
    const int n = static_cast<int>(std::min<std::uint32_t>(toWrite, INT_MAX));
    const int r = device->port->write_data(static_cast<const std::uint8_t*>(buffer), n);
    // libftdi1 loses the count of a write that fails part-way (it answers -1 for any bulk
    // failure, a time-out included), so a failed write reports 0 bytes.
    if (r < 0)
        return ft::port_status(ft::FtdiOp::Write, r, *device->port);
    *bytesWritten = static_cast<std::uint32_t>(std::min(r, n));
    return FT_OK;
}

FT_STATUS FT_GetQueueStatus(FT_HANDLE handle, std::uint32_t* rxBytes) {
    ft::OpenDevice* device = ft::enter(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    if (rxBytes == nullptr)
        return FT_INVALID_PARAMETER;
    const FT_STATUS st = ft::poll_into(*device->port, device->rx);
    *rxBytes = static_cast<std::uint32_t>(device->rx.size());
    return st;
}

FT_STATUS FT_GetStatus(FT_HANDLE handle, std::uint32_t* rxBytes, std::uint32_t* txBytes,
                       std::uint32_t* events) {
    ft::OpenDevice* device = ft::enter(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    if (rxBytes == nullptr || txBytes == nullptr || events == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    // libftdi1 has no status request: the receive count is the queue's after a poll, which
    // also makes an unplugged bridge fail here as it fails D2XX's status call. The chip
    // gives no transmit fill, and no event is ever armed.
    const FT_STATUS st = ft::poll_into(*device->port, device->rx);
    *rxBytes = static_cast<std::uint32_t>(device->rx.size());
    *txBytes = 0;
    *events = 0;
    return st;
}

FT_STATUS FT_Purge(FT_HANDLE handle, std::uint32_t mask) {
    ft::OpenDevice* device = ft::enter(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    const bool rx = (mask & FT_PURGE_RX) != 0;
    const bool tx = (mask & FT_PURGE_TX) != 0;
    if (!rx && !tx)
        return FT_INVALID_PARAMETER;
    // Only the tc*flush calls: the older ftdi_usb_purge_* had receive and transmit swapped
    // in releases before 1.5, and libftdi1 1.5 deprecates them.
    if (rx)
        device->rx.clear();
    if (rx && tx)
        return ft::port_status(ft::FtdiOp::PurgeBoth, device->port->tcioflush(), *device->port);
    if (rx)
        return ft::port_status(ft::FtdiOp::PurgeOne, device->port->tciflush(), *device->port);
    return ft::port_status(ft::FtdiOp::PurgeOne, device->port->tcoflush(), *device->port);
}

FT_STATUS FT_ResetDevice(FT_HANDLE handle) {
    ft::OpenDevice* device = ft::enter(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    // The SIO reset request, as D2XX sends it; libftdi1 drops its own read buffer with it,
    // and so do we.
    device->rx.clear();
    return ft::port_status(ft::FtdiOp::Reset, device->port->usb_reset(), *device->port);
}
