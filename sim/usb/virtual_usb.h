#pragma once
// The virtual USB bus behind the libusb-1.0 stand-in: the bench's plugged bridges as devices
// on bus 1, one hub port each, with a device address that is new after every plug (as the
// host gives a re-enumerated device). The bench, its traffic log and its pin trace are those of
// veld5170-sim; which bench file, log and trace to use comes from the environment of the
// process, read once on the first libusb_init:
//   VELD_USBSIM_BENCH  a bench file (TOML), else the default bench; one with errors ends
//                      the process with them
//   VELD_USBSIM_LOG    a traffic log to stream (JSON Lines)
//   VELD_USBSIM_TRACE  a pin trace (VCD) of the board's lines
// Tests in the same process reach the bench and share their clock through the hooks in
// hooks.h.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "sim/bench.h"

namespace veld::sim::usb {

inline constexpr std::uint8_t kBusNumber = 1;
/// Address 1 is the root hub's; devices count up from 2 and wrap before 128.
inline constexpr std::uint8_t kFirstAddress = 2;
inline constexpr std::uint8_t kLastAddress = 127;
/// Exit status of a process whose bench file the stand-in cannot use (veld5170-sim's too).
inline constexpr int kBadBenchStatus = 2;

/// One plug-in of a bridge: the device that enumerated, stale once the bridge is unplugged.
struct DeviceId {
    BridgeId bridge = 0;
    std::uint32_t generation = 0;
    auto operator<=>(const DeviceId&) const = default;
};

class VirtualUsb {
  public:
    Bench& bench() { return bench_; }

    /// Reads the environment and sets the bench up, the first time only. A bench file that
    /// cannot be used ends the process with kBadBenchStatus, its errors on standard error.
    /// @return false (with a line on standard error) when the trace or log file named there
    /// cannot be written.
    bool start_once();
    /// Ends the trace and the log (at process exit).
    void finish();

    /// The bridge behind @p id while that plug-in lasts, else nullptr.
    Bridge* live(const DeviceId& id);
    /// The address the host gave plug-in @p id.
    std::uint8_t address(const DeviceId& id);
    /// Hub port of @p bridge: its place in the bench, counted from 1.
    std::uint8_t port(BridgeId bridge) const;

  private:
    Bench bench_;
    bool started_ = false;
    std::map<DeviceId, std::uint8_t> addresses_;
    std::uint8_t next_address_ = kFirstAddress;
};

/// The one bus of the process.
VirtualUsb& bus();

}  // namespace veld::sim::usb
