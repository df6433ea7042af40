#pragma once
// Scenario tests of the whole program: its main runs in the test process on the headless
// view, the virtual board and virtual time. Each test runs in its own process
// (gtest_discover_tests) and in a temporary working directory of its own, where the program
// reads and writes settings.cfg; the single-instance guard's lock lives there too.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock/clock.h"
#include "sim/bench.h"
#include "tests/support/test_process.h"

namespace veld::test {

/// The bench that the program's bridge backend reaches, chosen at link time as the backend
/// is: the bridge API's own bench (sim_door.cpp, with the virtual board's backend) or the
/// libusb stand-in's (usb_door.cpp, with the libftdi1 backend over Debian's libftdi1).
sim::Bench& door_bench();
/// Makes the door's bench run on @p clock; the test fails when the door cannot be reached.
void attach_door(VirtualClock& clock);
/// Lets go of the clock again.
void detach_door();
/// Makes the names of the bench's bridges readable without opening them, as Linux shows
/// them in sysfs to every user (what the USB door needs for a bridge the user may not open).
void door_publish_device_names();
/// True when the door's backend tells an open the system refused the user from a bridge held
/// by another program (FT_LastOpenAccessDenied); FTDI's driver gives both as "not opened".
bool door_tells_refused_access();
/// The two version reports the debug panel shows on opening: the bridge library's and the
/// driver's (on the USB door, libftdi1's and libusb's).
const char* door_version_report();
/// The bridge call (FT_*) that @p entry of the door's traffic record carries, or "" for none:
/// on the bridge API's door the entry's own call; on the USB door the call of the libftdi1
/// backend that made that USB request (sim/usb/bridge_calls.h): a bulk transfer out is
/// FT_Write's, a claim FT_Open's, a purge request FT_Purge's, and so on. Fault rules named
/// by a bridge call reach the same entries on both doors.
std::string door_bridge_op(const sim::TrafficEntry& entry);
/// The bridge call under whose name the door's record holds (and its fault rules reach) the
/// transfers that @p op sends: @p op itself on the bridge API's door. The USB door sees only
/// what goes to the chip: FT_GetStatus and FT_GetQueueStatus read what waits with FT_Read's
/// bulk transfer, so "FT_Read" for them; "" for FT_SetUSBParameters and FT_SetTimeouts (they
/// set libftdi1's own chunk sizes and time-outs), the listing and the version queries.
std::string door_carrier(std::string_view op);
/// True when the calls of @p op show in the door's record as their own (door_carrier(op) is
/// @p op).
bool door_sees(std::string_view op);
/// The bit mode an FT_SetBitMode entry of the door's record sets.
int door_bit_mode(const sim::TrafficEntry& setBitMode);
/// True when @p entry of the door's record is a switch read's: on the bridge API's door the
/// one-byte read (nothing else reads one byte); on the USB door the read's frame on its way
/// out (the answer comes in with the queue-status poll before the read, or in a transfer of
/// libftdi1's chunk size). Either way its done count is 0 when the read got no answer for
/// want of its frame reaching the chip.
bool door_is_switch_read(const sim::TrafficEntry& entry);

class ProgramScenario : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    /// Runs the program (as the process's start-up code does) until it returns.
    /// @return its exit status.
    int run_program();
    /// Runs the program, leaving through the Close button at @p seconds.
    int run_program_until(double seconds);

    /// Schedules operator input (or any check) at @p seconds of virtual time.
    static void at(double seconds, std::function<void()> action);
    /// Commits the main panel's Close button now.
    static void leave();

    static sim::Bench& bench() { return door_bench(); }
    static sim::BridgeId board_bridge();

    void write_settings(const std::string& text) const;
    [[nodiscard]] std::string read_settings() const;
    [[nodiscard]] bool settings_exist() const;
    [[nodiscard]] std::filesystem::path work_dir() const { return workDir_->path(); }

    /// The write frames on chip select 3 recorded so far (one data byte each), those that also
    /// read back what the switch held included.
    [[nodiscard]] static std::vector<sim::TrafficEntry> switch_write_calls();
    /// The byte a switch write frame carries.
    [[nodiscard]] static std::uint8_t switch_byte(const sim::TrafficEntry& frame);
    /// The switch bytes sent so far: the data byte of every write frame on chip select 3.
    [[nodiscard]] static std::vector<std::uint8_t> switch_writes();
    /// Popup titles and texts seen so far, as "title: text".
    [[nodiscard]] static std::vector<std::string> popup_lines();

    VirtualClock clock_;

  private:
    std::unique_ptr<ScopedWorkDir> workDir_;
};

}  // namespace veld::test
