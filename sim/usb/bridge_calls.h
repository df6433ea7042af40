#pragma once
// Which call of the bridge API makes each USB request that the libftdi1 backend sends, so
// that the bench's fault rules, which name bridge calls, reach the requests those calls send
// through Debian's libftdi1, and a record of libusb calls reads as the bridge calls behind it:
//   bulk OUT                    FT_Write (waited for, or submitted)
//   bulk IN                     FT_Read; FT_GetQueueStatus and FT_GetStatus read what waits
//                               with the same transfer, so they are not told apart here
//   claim of an interface       FT_Open (a listing opens devices only to read their strings,
//                               and claims nothing)
//   release of an interface     FT_Close
//   device reset                FT_CyclePort
//   vendor request 0x00         FT_ResetDevice (wValue 0), FT_Purge (1, 2: a purge of both
//                               queues sends both)
//   0x02 FT_SetFlowControl, 0x03 FT_SetBaudRate, 0x04 FT_SetBreakOff, 0x06 and 0x07
//   FT_SetChars, 0x09 FT_SetLatencyTimer, 0x0B FT_SetBitMode, 0x0C FT_GetBitMode
// libftdi1 also sends two of them on its own: its open resets the chip and sets 9600 baud
// after the claim, so a rule on FT_ResetDevice or FT_SetBaudRate reaches those too.
// FT_SetUSBParameters and FT_SetTimeouts only set libftdi1's chunk sizes and time-outs, and
// the listing and version calls ask libusb alone: none of them sends anything to the chip.

#include <array>
#include <string_view>

#include "sim/traffic.h"
#include "sim/usb/ftdi_requests.h"

namespace veld::sim::usb {

/// Names of the libusb calls in the traffic record.
inline constexpr const char* kUsbOpen = "libusb_open";
inline constexpr const char* kUsbClaim = "libusb_claim_interface";
inline constexpr const char* kUsbRelease = "libusb_release_interface";
inline constexpr const char* kUsbReset = "libusb_reset_device";
inline constexpr const char* kUsbControl = "libusb_control_transfer";
inline constexpr const char* kUsbBulk = "libusb_bulk_transfer";
/// An asynchronous bulk transfer, recorded when it ends (its time is its submission's).
inline constexpr const char* kUsbSubmit = "libusb_submit_transfer";

/// Every bridge call that sends a USB request of its own (the names the functions below give).
inline constexpr std::array<std::string_view, 14> kCallsWithRequests = {
    "FT_Open",       "FT_Close",      "FT_CyclePort",       "FT_Read",
    "FT_Write",      "FT_Purge",      "FT_ResetDevice",     "FT_SetBaudRate",
    "FT_SetBitMode", "FT_GetBitMode", "FT_SetLatencyTimer", "FT_SetFlowControl",
    "FT_SetChars",   "FT_SetBreakOff"};

/// The bridge calls behind a claim, a release and a device reset.
inline constexpr const char* kClaimCall = "FT_Open";
inline constexpr const char* kReleaseCall = "FT_Close";
inline constexpr const char* kResetCall = "FT_CyclePort";

/// The bridge call behind a bulk transfer on @p endpoint: FT_Read for IN, FT_Write for OUT.
const char* bridge_call_of_bulk(unsigned endpoint);
/// The bridge call that sends @p setup, or nullptr for a request none of them sends.
const char* bridge_call_of(const ControlSetup& setup);
/// The bridge call whose request @p entry (a recorded libusb call) carries, or nullptr.
const char* bridge_call_of(const TrafficEntry& entry);

}  // namespace veld::sim::usb
