// Settings of the bridge API: baud rate, bit mode, pins, transfer sizes, characters,
// time-outs, latency, flow control and break.

#include <algorithm>
#include <climits>

#include "platform/d2xx/d2xx.h"
#include "platform/d2xx/libftdi/backend.h"
#include "platform/d2xx/libftdi/errors.h"

namespace ft = veld::ftdi;

namespace {

// D2XX transfer sizes: multiples of 64 from 64 bytes to 64 KiB.
bool valid_transfer_size(std::uint32_t size) {
    return size >= 64 && size <= 65536 && size % 64 == 0;
}

// libftdi1 reads in transfers of its read chunk size, and the chip sends whole packets of up
// to its endpoint's max packet size, two status bytes first: a transfer with less room left
// than the packet that comes fails (LIBUSB_ERROR_OVERFLOW), and with it the read. D2XX's IN
// size is a request to FTDI's driver, which takes packets itself; here it is rounded up to
// whole packets. A port that gives no packet size is taken as high speed: a multiple of 512
// is one of 64 as well.
constexpr unsigned kHighSpeedPacket = 512;
unsigned read_chunk(std::uint32_t in_size, unsigned packet) {
    if (packet == 0)
        packet = kHighSpeedPacket;
    return (in_size + packet - 1) / packet * packet;
}

// libusb reads a time-out of 0 as "wait forever"; per transfer we keep libftdi1's default
// for it instead, and FT_Read's own loop treats 0 as a single pass.
constexpr int kUsbDefaultTimeoutMs = 5000;
int usb_timeout(std::uint32_t ms) {
    return ms == 0 ? kUsbDefaultTimeoutMs : static_cast<int>(std::min<std::uint32_t>(ms, INT_MAX));
}

}  // namespace

FT_STATUS FT_SetBaudRate(FT_HANDLE handle, std::uint32_t baudRate) {
    ft::OpenDevice* device = ft::enter(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    if (baudRate == 0 || baudRate > INT_MAX)
        return FT_INVALID_BAUD_RATE;
    // libftdi1 multiplies the rate by 4 while a bit mode is on, the bit-bang clock the chip
    // derives from it; the rate passes through as given. In MPSSE mode neither library
    // touches SCK with it: SCK comes only from the 0x86 divisor and the 0x8A/0x8B choice.
    return ft::port_status(ft::FtdiOp::SetBaudRate,
                           device->port->set_baudrate(static_cast<int>(baudRate)), *device->port);
}

FT_STATUS FT_SetBitMode(FT_HANDLE handle, std::uint8_t mask, std::uint8_t mode) {
    ft::OpenDevice* device = ft::enter(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    return ft::port_status(ft::FtdiOp::SetBitMode, device->port->set_bitmode(mask, mode),
                           *device->port);
}

FT_STATUS FT_GetBitMode(FT_HANDLE handle, std::uint8_t* pins) {
    ft::OpenDevice* device = ft::enter(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    if (pins == nullptr)
        return FT_INVALID_PARAMETER;
    return ft::port_status(ft::FtdiOp::ReadPins, device->port->read_pins(pins), *device->port);
}

FT_STATUS FT_SetUSBParameters(FT_HANDLE handle, std::uint32_t inTransferSize,
                              std::uint32_t outTransferSize) {
    ft::OpenDevice* device = ft::enter(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    // D2XX ignores the OUT size; libftdi1 has a write chunk size for it, so a valid one is
    // used and 0 leaves the chunk as it is.
    if (!valid_transfer_size(inTransferSize))
        return FT_INVALID_PARAMETER;
    if (outTransferSize != 0 && !valid_transfer_size(outTransferSize)) {
        return FT_INVALID_PARAMETER;
    }
    const int r = device->port->set_read_chunksize(
        read_chunk(inTransferSize, device->port->max_packet_size()));
    if (r < 0 || outTransferSize == 0)
        return ft::port_status(ft::FtdiOp::SetChunkSize, r, *device->port);
    return ft::port_status(ft::FtdiOp::SetChunkSize,
                           device->port->set_write_chunksize(outTransferSize), *device->port);
}

FT_STATUS FT_SetChars(FT_HANDLE handle, std::uint8_t eventChar, std::uint8_t eventCharEnabled,
                      std::uint8_t errorChar, std::uint8_t errorCharEnabled) {
    ft::OpenDevice* device = ft::enter(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    const int r = device->port->set_event_char(eventChar, eventCharEnabled != 0 ? 1 : 0);
    if (r < 0)
        return ft::port_status(ft::FtdiOp::SetChars, r, *device->port);
    return ft::port_status(ft::FtdiOp::SetChars,
                           device->port->set_error_char(errorChar, errorCharEnabled != 0 ? 1 : 0),
                           *device->port);
}

FT_STATUS FT_SetTimeouts(FT_HANDLE handle, std::uint32_t readTimeoutMs,
                         std::uint32_t writeTimeoutMs) {
    ft::OpenDevice* device = ft::enter(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    device->read_timeout = std::chrono::milliseconds(readTimeoutMs);
    device->port->set_usb_timeouts(usb_timeout(readTimeoutMs), usb_timeout(writeTimeoutMs));
    return FT_OK;
}

FT_STATUS FT_SetLatencyTimer(FT_HANDLE handle, std::uint8_t ms) {
    ft::OpenDevice* device = ft::enter(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    // D2XX takes 2 to 255 ms; libftdi1 would also take 1.
    if (ms < 2)
        return FT_INVALID_PARAMETER;
    return ft::port_status(ft::FtdiOp::SetLatencyTimer, device->port->set_latency_timer(ms),
                           *device->port);
}

FT_STATUS FT_SetFlowControl(FT_HANDLE handle, std::uint16_t flowControl, std::uint8_t xon,
                            std::uint8_t xoff) {
    ft::OpenDevice* device = ft::enter(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    // The FT_FLOW_* values are libftdi1's SIO_*_HS values.
    switch (flowControl) {
        case FT_FLOW_NONE:
        case FT_FLOW_RTS_CTS:
        case FT_FLOW_DTR_DSR:
            return ft::port_status(ft::FtdiOp::SetFlowControl,
                                   device->port->setflowctrl(flowControl), *device->port);
        case FT_FLOW_XON_XOFF:
            return ft::port_status(ft::FtdiOp::SetFlowControl,
                                   device->port->setflowctrl_xonxoff(xon, xoff), *device->port);
        default:
            return FT_INVALID_PARAMETER;
    }
}

FT_STATUS FT_SetBreakOff(FT_HANDLE handle) {
    ft::OpenDevice* device = ft::enter(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    // The chip sets break together with the data format in one request, so the format is
    // sent again with it. The API sets no other format, so it stays the 8N1 of an open.
    return ft::port_status(ft::FtdiOp::SetLineProperty,
                           device->port->set_line_property2(device->line, false), *device->port);
}
