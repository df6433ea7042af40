#pragma once
// Run-long state of the libftdi1 backend of the bridge API: the driver in use, the last
// device-list snapshot and the open channels behind the handles (open_close.cpp).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/d2xx/d2xx.h"
#include "platform/d2xx/handle_table.h"
#include "platform/d2xx/libftdi/data.h"
#include "platform/d2xx/libftdi/device_list.h"
#include "platform/d2xx/libftdi/ftdi_port.h"

namespace veld::ftdi {

// D2XX version words: major, minor and build in bytes 2, 1 and 0, each written as two
// decimal digits in hex nibbles, so 3.01.15 is 0x00030115 and prints right with %02x.

/// @return @p v as a version word; a part below 0 reads 0 and one above 99 reads 99, the
/// most two digits hold.
[[nodiscard]] std::uint32_t version_word(const VersionTriple& v);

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
    /// The record of the device opened, from the list the open took it from: the device at
    /// that bus address, the one libusb opened.
    FT_DEVICE_LIST_INFO_NODE info{};
};

struct BackendState {
    std::unique_ptr<FtdiDriver> own_driver;  ///< the libftdi1 driver, made on first use
    FtdiDriver* installed = nullptr;         ///< a test's driver; wins over own_driver
    std::vector<ListedNode> snapshot;        ///< records of the last FT_CreateDeviceInfoList
    d2xx::HandleTable<OpenDevice> open;      ///< channels behind the handles
    bool last_open_access_denied = false;    ///< the last FT_Open met kOpenAccessDenied
    std::string library_error;  ///< the library's words for the last call's failure, or ""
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
/// The open handle, if any, of channel @p interface of the device at @p bus / @p address.
/// Matching by address means a bridge replugged since it was opened (it gets a new address)
/// lists as free, as D2XX lists it.
[[nodiscard]] OpenMark open_mark(std::uint8_t bus, std::uint8_t address, int interface);

/// Starts a bridge call on @p handle: the library's words of the call before are forgotten.
/// @return the channel behind @p handle, or nullptr for a handle that is not open.
[[nodiscard]] OpenDevice* enter(FT_HANDLE handle);
/// Starts a bridge call that takes no handle.
void forget_library_error();
/// map_status for what @p port's call @p op returned; a failure keeps the library's words
/// for it (FtdiPort::error_text), which FT_LastLibraryError gives until the next call.
[[nodiscard]] FT_STATUS port_status(FtdiOp op, int code, const FtdiPort& port);
/// The same for a listing or an open of the driver.
[[nodiscard]] FT_STATUS driver_status(const OpResult& r);

/// The libftdi1 implementation of the seam (libftdi_driver.cpp).
std::unique_ptr<FtdiDriver> make_libftdi_driver();

}  // namespace veld::ftdi
