#include "link/discovery.h"

#include <cstdint>

#include "link/board_health.h"
#include "link/device_record.h"
#include "link/link_state.h"
#include "link/supervisor_state.h"
#include "platform/d2xx/d2xx.h"
#include "platform/rte/rte.h"

namespace {

/// Reads at most @p capacity records of a fresh bridge list into the device table.
/// @return the number of records read; 0 when the list cannot be read or is empty.
std::uint32_t read_device_table(std::uint32_t capacity) {
    if (capacity > kMaxDeviceRecords)
        capacity = kMaxDeviceRecords;
    std::uint32_t count = capacity;
    if (FT_GetDeviceInfoList(g_link.devInfo, &count) != FT_OK)
        return 0;
    // The table holds 20 records whatever the library claims to have filled.
    return count > capacity ? capacity : count;
}

/// Closes the handle of an earlier open before it is dropped. After an unplug the handle no
/// longer answers, but the library still holds it until it is closed; without this every
/// reconnect would leave one more handle open.
void release_held_handle() {
    if (g_link.ownsHandle == 0)
        return;
    // The bridge behind the old handle may be gone; a failed close leaves nothing to undo.
    static_cast<void>(FT_Close(g_link.ftHandle));
    g_link.ownsHandle = 0;
}

/// The list shows a bridge as open by us when it carries the open flag and our handle; a
/// bridge pulled and plugged in again since lists as free, whatever its description. Its
/// location cannot tell: the driver gives none for a device that is open when the list is
/// taken, ours included.
bool is_held_bridge(const FT_DEVICE_LIST_INFO_NODE& record) {
    return g_link.ownsHandle != 0 && (record.Flags & FT_FLAGS_OPENED) != 0 &&
           record.ftHandle == g_link.ftHandle;
}

/// FT_Open takes the index in the list as it stands at the call: a bridge plugged or pulled
/// since the list was read shifts it, and the open may have reached another device (another
/// FTDI cable on a lab PC). @return true when the device opened is the one @p chosen names.
bool opened_the_chosen(const FT_DEVICE_LIST_INFO_NODE& chosen) {
    std::uint32_t type = 0;
    std::uint32_t id = 0;
    char serial[sizeof chosen.SerialNumber] = {};
    char description[sizeof chosen.Description] = {};
    if (FT_GetDeviceInfo(g_link.ftHandle, &type, &id, serial, description, nullptr) != FT_OK)
        return false;
    return type == chosen.Type && id == chosen.ID && is_same_device(chosen, serial, description);
}

/// Without its library (on Windows, FTDI's D2XX driver not installed) no bridge can ever be
/// found: the user is told once what to install, rather than left with a dark LED.
void report_missing_library() {
    static bool told = false;
    const char* problem = FT_LibraryProblem();
    if (told || problem == nullptr)
        return;
    told = true;
    MessagePopup("Error", problem);
}

}  // namespace

OpenOutcome open_board() {
    // Whatever happens below, the bridge is not the one the board's configuration went to.
    mark_bridge_opened();
    release_held_handle();
    g_link.ftHandle = FT_NOT_OPEN;

    std::uint32_t attached = 0;
    if (FT_CreateDeviceInfoList(&attached) != FT_OK || attached == 0)
        return OpenOutcome::NotFound;
    if (attached >= kMaxDeviceRecords)
        attached = kMaxDeviceRecords;
    // No port cycle when the list cannot be read: the handle is -1 here, so there is no
    // bridge that a cycle could address.
    const std::uint32_t count = read_device_table(attached);
    if (count == 0)
        return OpenOutcome::NotFound;

    int boardIndex = -1;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (is_board_record(g_link.devInfo[i])) {
            g_link.ftHandle = g_link.devInfo[i].ftHandle;
            copy_serial_text(g_link.devInfo[i], kSerialTextChars, g_link.serialNumber,
                             sizeof g_link.serialNumber);
            boardIndex = static_cast<int>(i);
        }
        // A matching record whose handle field is -1 does not end the scan.
        if (g_link.ftHandle != FT_NOT_OPEN)
            break;
    }
    if (g_link.ftHandle == FT_NOT_OPEN)
        return OpenOutcome::NotFound;

    if (FT_Open(boardIndex, &g_link.ftHandle) != FT_OK) {
        // What the scan put here was the list's handle field, never an open bridge: left in
        // place it would be read and written as if it were one.
        g_link.ftHandle = FT_NOT_OPEN;
        return FT_LastOpenAccessDenied() ? OpenOutcome::Refused : OpenOutcome::Failed;
    }
    if (g_link.ftHandle == FT_NOT_OPEN)
        return OpenOutcome::Failed;
    g_link.ownsHandle = 1;
    if (!opened_the_chosen(g_link.devInfo[boardIndex])) {
        // Closed as it was found, before anything is sent to it; the next pass lists again.
        // Its close status changes nothing: the handle is not kept either way.
        static_cast<void>(FT_Close(g_link.ftHandle));
        g_link.ownsHandle = 0;
        g_link.ftHandle = FT_NOT_OPEN;
        return OpenOutcome::Failed;
    }
    return FT_SetBaudRate(g_link.ftHandle, kLinkBaudRate) == FT_OK ? OpenOutcome::Opened
                                                                   : OpenOutcome::Failed;
}

int init_usb() {
    return open_board() == OpenOutcome::Opened ? 1 : 0;
}

LinkProbe probe_link() {
    LinkProbe probe{};
    FT_STATUS heldStatus = FT_DEVICE_NOT_FOUND;
    if (g_link.ftHandle != FT_NOT_OPEN) {
        std::uint32_t rxBytes = 0;
        std::uint32_t txBytes = 0;
        std::uint32_t events = 0;
        // Only the status matters: a bridge that answers is alive.
        heldStatus = FT_GetStatus(g_link.ftHandle, &rxBytes, &txBytes, &events);
        if (heldStatus == FT_OK) {
            probe.heldAnswered = true;
            return probe;
        }
    }
    // A handle the library no longer knows, or whose bridge it cannot find, is gone for good;
    // any other failure may be a passing one, and the list says whether the bridge is still ours.
    const bool heldMayStand = heldStatus != FT_DEVICE_NOT_FOUND && heldStatus != FT_INVALID_HANDLE;
    std::uint32_t attached = 0;
    if (FT_CreateDeviceInfoList(&attached) != FT_OK) {
        report_missing_library();
        return probe;
    }
    const std::uint32_t count = read_device_table(kMaxDeviceRecords);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!is_board_record(g_link.devInfo[i]))
            continue;
        probe.boardListed = true;
        if (heldMayStand && is_held_bridge(g_link.devInfo[i]))
            probe.heldListed = true;
    }
    return probe;
}

int usb_aliveQ() {
    return probe_link().alive() ? 1 : 0;
}

void closeUsb() {
    if (g_link.ftHandle == FT_NOT_OPEN)
        return;
    // Both calls are made whatever the first one gives: the bridge leaves MPSSE mode if it
    // can, and the handle is released in any case.
    const FT_STATUS modeStatus = FT_SetBitMode(g_link.ftHandle, 0, FT_BITMODE_RESET);
    const FT_STATUS closeStatus = FT_Close(g_link.ftHandle);
    if (closeStatus == FT_OK)
        g_link.ownsHandle = 0;
    if ((modeStatus != FT_OK || closeStatus != FT_OK) && g_supervisor.shuttingDown == 0) {
        MessagePopup("Error", "Error closing FTDI\n");
    }
}
