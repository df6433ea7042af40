// Data path of the bridge API: read, write, queue status, purge and reset.

#include <algorithm>
#include <climits>

#include "platform/d2xx/d2xx.h"
#include "platform/d2xx/libftdi/backend.h"
#include "platform/d2xx/libftdi/receive.h"
#include "platform/d2xx/libftdi/status_map.h"

namespace ft = veld::ftdi;

FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, std::uint32_t toRead,
                  std::uint32_t* bytesReturned) {
    ft::OpenDevice* device = ft::backend().open.find(handle);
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
    ft::OpenDevice* device = ft::backend().open.find(handle);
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
        return ft::map_status(ft::FtdiOp::Write, r);
    *bytesWritten = static_cast<std::uint32_t>(std::min(r, n));
    return FT_OK;
}

FT_STATUS FT_GetQueueStatus(FT_HANDLE handle, std::uint32_t* rxBytes) {
    ft::OpenDevice* device = ft::backend().open.find(handle);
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
    ft::OpenDevice* device = ft::backend().open.find(handle);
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
    ft::OpenDevice* device = ft::backend().open.find(handle);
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
        return ft::map_status(ft::FtdiOp::PurgeBoth, device->port->tcioflush());
    if (rx)
        return ft::map_status(ft::FtdiOp::PurgeOne, device->port->tciflush());
    return ft::map_status(ft::FtdiOp::PurgeOne, device->port->tcoflush());
}

FT_STATUS FT_ResetDevice(FT_HANDLE handle) {
    ft::OpenDevice* device = ft::backend().open.find(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    // The SIO reset request, as D2XX sends it; libftdi1 drops its own read buffer with it,
    // and so do we.
    device->rx.clear();
    return ft::map_status(ft::FtdiOp::Reset, device->port->usb_reset());
}
