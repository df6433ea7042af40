/*
 * Reads the bridge's pin levels and version words for the debug panel, always through the handle
 * held in g_link. A failed pin read asks usb_aliveQ whether the board is attached, so an unplugged
 * board stays quiet while an attached one logs the failure; either way the caller gets 255.
 */
#include "link/status.h"

#include <cstdint>

#include "link/discovery.h"
#include "link/link_state.h"
#include "platform/d2xx/d2xx.h"
#include "platform/rte/rte.h"
#include "report/report.h"

namespace {

/// What a failed pin read gives: the debug panel shows it as every pin high.
constexpr int kPinsUnknown = 255;

/// Version words carry major, minor and build in bytes 2, 1 and 0.
constexpr unsigned version_major(std::uint32_t word) {
    // Example: 0x00030115 gives major 0x03, minor 0x01, build 0x15, printed with %x as 3.1.15.
    return (word >> 16) & 0xFFu;
}
constexpr unsigned version_minor(std::uint32_t word) {
    return (word >> 8) & 0xFFu;
}
constexpr unsigned version_build(std::uint32_t word) {
    return word & 0xFFu;
}

}  // namespace

int usbStat() {
    std::uint8_t pins = 0;
    if (FT_GetBitMode(g_link.ftHandle, &pins) == FT_OK)
        return pins;
    if (usb_aliveQ() == 1) {
        DbugFormat("USB status read fail.\n");
        DbugOut();
    }
    return kPinsUnknown;
}

void readDriverVer() {
    std::uint32_t libraryVersion = 0;
    if (FT_GetLibraryVersion(&libraryVersion) != FT_OK) {
        MessagePopup("Error", "Error reading library version\n");
    } else {
        DbugFormat("D2xx DLL Version Number: %x.%x.%x\n", version_major(libraryVersion),
                   version_minor(libraryVersion), version_build(libraryVersion));
        DbugOut();
    }

    std::uint32_t driverVersion = 0;
    // Read even when the library version failed; with no bridge open (handle -1) this call fails
    // and only the debug line appears.
    if (FT_GetDriverVersion(g_link.ftHandle, &driverVersion) != FT_OK) {
        DbugFormat("Error reading driver version\n");
    } else {
        DbugFormat("Driver version = %x.%x.%x(0x%x)\n", version_major(driverVersion),
                   version_minor(driverVersion), version_build(driverVersion),
                   static_cast<unsigned>(driverVersion));
    }
    DbugOut();
}
