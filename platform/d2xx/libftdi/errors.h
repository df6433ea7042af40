#pragma once
// libftdi1 and libusb results to D2XX statuses. The calls this backend makes are named once
// here: libftdi1's negative results mean different things from one call to the next (-3 is
// "device not found" when opening, "out of memory" when listing and "USB device unavailable"
// when setting the baud rate), so a result is only meaningful together with the call that
// produced it. The one table is in errors.cpp.

#include "platform/d2xx/d2xx.h"

namespace veld::ftdi {

enum class FtdiOp {
    NewContext,       ///< ftdi_new (a libusb context is started with it)
    Enumerate,        ///< ftdi_usb_find_all
    Open,             ///< ftdi_set_interface + ftdi_usb_open_bus_addr / ftdi_usb_open_dev
    Close,            ///< ftdi_usb_close
    Read,             ///< ftdi_read_data (libusb bulk-transfer codes pass through)
    Write,            ///< ftdi_write_data
    SetBaudRate,      ///< ftdi_set_baudrate
    SetBitMode,       ///< ftdi_set_bitmode
    ReadPins,         ///< ftdi_read_pins
    SetLatencyTimer,  ///< ftdi_set_latency_timer
    PurgeOne,         ///< ftdi_tciflush or ftdi_tcoflush
    PurgeBoth,        ///< ftdi_tcioflush
    Reset,            ///< ftdi_usb_reset (the SIO reset request, not a USB reset)
    SetChars,         ///< ftdi_set_event_char, ftdi_set_error_char
    SetFlowControl,   ///< ftdi_setflowctrl, ftdi_setflowctrl_xonxoff
    SetLineProperty,  ///< ftdi_set_line_property2
    SetChunkSize,     ///< ftdi_read_data_set_chunksize, ftdi_write_data_set_chunksize
    CyclePort,        ///< libusb_reset_device (libusb codes)
    Count,
};

/// What FtdiDriver::open gives, in place of libftdi1's "libusb_open() failed" (-4), when
/// libusb refused the open for want of permission (LIBUSB_ERROR_ACCESS). Not a libftdi1 code.
inline constexpr int kOpenAccessDenied = -1000;

/// What one call of the seam gave: the call and its result (>= 0 success).
struct OpResult {
    FtdiOp op;
    int code;
};

/// @param op the call that returned @p code.
/// @return FT_OK for code >= 0; for a negative code the status its table row gives, else
/// the call's default. A few negative codes map to FT_OK: they are D2XX time-outs, after
/// which D2XX reports success with a short count.
[[nodiscard]] FT_STATUS map_status(FtdiOp op, int code);

}  // namespace veld::ftdi
