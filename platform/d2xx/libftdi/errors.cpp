#include "platform/d2xx/libftdi/errors.h"

#include <libusb.h>

#include <array>
#include <string>

#include "platform/d2xx/libftdi/backend.h"

namespace veld::ftdi {

namespace {

struct Row {
    FtdiOp op;
    int code;
    FT_STATUS status;
};

// libftdi1 1.5 documents its results per function; libusb codes reach us unchanged from
// ftdi_read_data and libusb_reset_device. "USB device unavailable" means the context has no
// open device behind it, which D2XX calls a device that is not opened.
constexpr std::array kRows = {
    // ftdi_usb_find_all
    Row{FtdiOp::Enumerate, -3, FT_INSUFFICIENT_RESOURCES},  // out of memory
    Row{FtdiOp::Enumerate, -5, FT_IO_ERROR},                // libusb_get_device_list failed
    Row{FtdiOp::Enumerate, -6, FT_IO_ERROR},                // device descriptor unreadable
    // ftdi_usb_open_bus_addr, which ends in ftdi_usb_open_dev
    Row{FtdiOp::Open, -3, FT_DEVICE_NOT_FOUND},   // nothing at that bus and address (replugged)
    Row{FtdiOp::Open, -4, FT_DEVICE_NOT_OPENED},  // libusb_open refused
    Row{FtdiOp::Open, kOpenAccessDenied, FT_DEVICE_NOT_OPENED},  // ... for want of permission
    Row{FtdiOp::Open, -5, FT_DEVICE_NOT_OPENED},   // claim refused: another program holds it
    Row{FtdiOp::Open, -6, FT_IO_ERROR},            // SIO reset after the claim failed
    Row{FtdiOp::Open, -7, FT_IO_ERROR},            // the 9600 baud set after the claim failed
    Row{FtdiOp::Open, -8, FT_DEVICE_NOT_OPENED},   // inappropriate permissions on the device
    Row{FtdiOp::Open, -9, FT_IO_ERROR},            // device descriptor unreadable
    Row{FtdiOp::Open, -10, FT_IO_ERROR},           // config descriptor unreadable
    Row{FtdiOp::Open, -11, FT_DEVICE_NOT_OPENED},  // kernel driver could not be detached
    Row{FtdiOp::Open, -12, FT_IO_ERROR},           // device list or configuration unreadable
    // ftdi_read_data: libusb bulk-transfer codes
    Row{FtdiOp::Read, LIBUSB_ERROR_TIMEOUT, FT_OK},          // nothing came: a D2XX short read
    Row{FtdiOp::Read, LIBUSB_ERROR_INTERRUPTED, FT_OK},      // signal during the wait: read again
    Row{FtdiOp::Read, LIBUSB_ERROR_NO_DEVICE, FT_IO_ERROR},  // unplugged
    Row{FtdiOp::Read, LIBUSB_ERROR_NO_MEM, FT_INSUFFICIENT_RESOURCES},
    Row{FtdiOp::Read, -666, FT_DEVICE_NOT_OPENED},  // USB device unavailable
    // ftdi_write_data turns every bulk failure, time-out included, into -1
    Row{FtdiOp::Write, -1, FT_IO_ERROR},
    Row{FtdiOp::Write, -666, FT_DEVICE_NOT_OPENED},
    Row{FtdiOp::SetBaudRate, -1, FT_INVALID_BAUD_RATE},  // no divisor within 5 %
    Row{FtdiOp::SetBaudRate, -2, FT_IO_ERROR},
    Row{FtdiOp::SetBaudRate, -3, FT_DEVICE_NOT_OPENED},
    Row{FtdiOp::SetBitMode, -2, FT_DEVICE_NOT_OPENED},
    Row{FtdiOp::ReadPins, -2, FT_DEVICE_NOT_OPENED},
    Row{FtdiOp::SetLatencyTimer, -1, FT_INVALID_PARAMETER},  // 0 ms
    Row{FtdiOp::SetLatencyTimer, -2, FT_IO_ERROR},
    Row{FtdiOp::SetLatencyTimer, -3, FT_DEVICE_NOT_OPENED},
    Row{FtdiOp::PurgeOne, -2, FT_DEVICE_NOT_OPENED},
    Row{FtdiOp::PurgeBoth, -3, FT_DEVICE_NOT_OPENED},  // -1 and -2 name the failing half
    Row{FtdiOp::Reset, -2, FT_DEVICE_NOT_OPENED},
    Row{FtdiOp::SetChars, -2, FT_DEVICE_NOT_OPENED},
    Row{FtdiOp::SetFlowControl, -2, FT_DEVICE_NOT_OPENED},
    Row{FtdiOp::SetLineProperty, -2, FT_DEVICE_NOT_OPENED},
    Row{FtdiOp::SetChunkSize, -1, FT_INSUFFICIENT_RESOURCES},  // the read buffer's realloc
    // libusb_reset_device: NOT_FOUND means the device came back as a new one, so the reset
    // happened; the handle is dead, and D2XX wants it closed after a port cycle anyway.
    Row{FtdiOp::CyclePort, LIBUSB_ERROR_NOT_FOUND, FT_OK},
    Row{FtdiOp::CyclePort, LIBUSB_ERROR_NO_DEVICE, FT_IO_ERROR},
};

// Status of a negative code that has no row of its own. The control requests (baud rate,
// bit mode, latency, purge, ...) return -1 when the transfer fails, which is a dead link.
constexpr std::array<FT_STATUS, static_cast<std::size_t>(FtdiOp::Count)> kDefaults = {
    FT_OTHER_ERROR,        // NewContext: no memory, or libusb could not start (no USB at all)
    FT_OTHER_ERROR,        // Enumerate
    FT_DEVICE_NOT_OPENED,  // Open
    FT_IO_ERROR,           // Close: the interface could not be released
    FT_IO_ERROR,           // Read
    FT_IO_ERROR,           // Write
    FT_IO_ERROR,           // SetBaudRate
    FT_IO_ERROR,           // SetBitMode
    FT_IO_ERROR,           // ReadPins
    FT_IO_ERROR,           // SetLatencyTimer
    FT_IO_ERROR,           // PurgeOne
    FT_IO_ERROR,           // PurgeBoth
    FT_IO_ERROR,           // Reset
    FT_IO_ERROR,           // SetChars
    FT_IO_ERROR,           // SetFlowControl
    FT_IO_ERROR,           // SetLineProperty
    FT_OTHER_ERROR,        // SetChunkSize
    FT_IO_ERROR,           // CyclePort
};

}  // namespace

namespace {

// The words are the library's own short texts; a longer one is cut.
constexpr std::size_t kMaxLibraryError = 200;

FT_STATUS keep_words(FT_STATUS status, const std::string& words) {
    if (status != FT_OK)
        backend().library_error = words.substr(0, kMaxLibraryError);
    return status;
}

}  // namespace

void forget_library_error() {
    backend().library_error.clear();
}

FT_STATUS port_status(FtdiOp op, int code, const FtdiPort& port) {
    const FT_STATUS status = map_status(op, code);
    return status == FT_OK ? status : keep_words(status, port.error_text(op, code));
}

FT_STATUS driver_status(const OpResult& r) {
    const FT_STATUS status = map_status(r.op, r.code);
    return status == FT_OK ? status : keep_words(status, driver().error_text());
}

FT_STATUS map_status(FtdiOp op, int code) {
    if (code >= 0)
        return FT_OK;
    for (const Row& row : kRows) {
        if (row.op == op && row.code == code)
            return row.status;
    }
    const auto index = static_cast<std::size_t>(op);
    return index < kDefaults.size() ? kDefaults[index] : FT_OTHER_ERROR;
}

}  // namespace veld::ftdi

const char* FT_LastLibraryError() {
    const std::string& words = veld::ftdi::backend().library_error;
    return words.empty() ? nullptr : words.c_str();
}
