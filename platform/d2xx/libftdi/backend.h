#pragma once
// Run-long state of the libftdi1 backend of the bridge API: the driver in use, the last
// device-list snapshot and the open channels behind the handles.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/d2xx/libftdi/device_list.h"
#include "platform/d2xx/libftdi/ftdi_port.h"
#include "platform/d2xx/libftdi/handle_table.h"
#include "platform/d2xx/libftdi/rx_buffer.h"

namespace veld::ftdi {

/// D2XX's documented default read time-out.
inline constexpr Duration kDefaultReadTimeout = std::chrono::milliseconds(300);

/// One channel opened through FT_Open.
struct OpenDevice {
    std::unique_ptr<FtdiPort> port;               ///< the open channel
    RxBuffer rx;                                  ///< bytes read but not yet handed out
    std::uint8_t bus = 0;                         ///< USB bus of the device
    std::uint8_t address = 0;                     ///< USB address of the device
    int interface = 0;                            ///< channel opened
    Duration read_timeout = kDefaultReadTimeout;  ///< FT_Read's wait
    LineSettings line;                            ///< what FT_SetBreakOff sends again
};

struct BackendState {
    std::unique_ptr<FtdiDriver> own_driver;  ///< the libftdi1 driver, made on first use
    FtdiDriver* installed = nullptr;         ///< a test's driver; wins over own_driver
    std::vector<ListedNode> snapshot;        ///< records of the last FT_CreateDeviceInfoList
    HandleTable<OpenDevice> open;            ///< channels behind the handles
    bool last_open_access_denied = false;    ///< the last FT_Open met kOpenAccessDenied
    /// Where the kernel shows USB devices; the strings of a device libusb may not open are
    /// read there (tests point it at a tree of their own).
    std::string sysfs_root = "/sys/bus/usb/devices";
};

/// The one instance.
BackendState& backend();
/// The driver in force: the installed one, else the libftdi1 driver.
FtdiDriver& driver();
/// Replaces the libftdi1 driver with @p d (not owned; nullptr goes back to libftdi1). For
/// tests: it must happen before any bridge call, with no handle open.
void install_driver(FtdiDriver* d);

/// The libftdi1 implementation of the seam (libftdi_driver.cpp).
std::unique_ptr<FtdiDriver> make_libftdi_driver();

}  // namespace veld::ftdi
