#pragma once
// Scenario tests of the link, bus and board layers: the panel run-time's headless view, the
// virtual board and virtual time. Each test runs in its own process (gtest_discover_tests),
// in a temporary working directory of its own, so the layers' run-long state starts fresh.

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

/// Installs a VirtualClock and the headless view, initialises the run-time with a stub for
/// every callback of "main.uir" that the board layer does not provide, loads the three panels
/// into g_panels and resets the virtual bench to one board, plugged in, with an empty record.
class Scenario : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    static sim::Bench& bench() { return sim::bench(); }
    /// The first (default) bridge, the one carrying the board.
    static sim::BridgeId board_bridge();
    /// Opens the board's bridge and sets it up, as a connect does; then forgets the traffic.
    void connect();
    /// A fault rule on @p op that fires @p times (0: on every call) with @p kind.
    static sim::FaultRule fault(const char* op, sim::FaultKind kind = sim::FaultKind::Fail,
                                std::uint32_t times = 1);
    /// Virtual seconds since the test began.
    [[nodiscard]] double now() const;

    /// Marks the debug panel open, so that reports reach its message log from now on.
    static void open_debug_log();
    /// The debug panel's message log as it stands.
    [[nodiscard]] static std::string debug_log();

    /// Forgets the traffic recorded so far.
    void restart_traffic();
    /// Recorded calls of @p op ("FT_Write", ...), oldest first; "*" for every call.
    [[nodiscard]] static std::vector<sim::TrafficEntry> calls(std::string_view op = "*");
    /// The bytes of every FT_Write recorded, one element per call.
    [[nodiscard]] static std::vector<std::vector<std::uint8_t>> written_frames();
    /// Names of the recorded calls, in order.
    [[nodiscard]] static std::vector<std::string> call_names();

    VirtualClock clock_;

  private:
    std::unique_ptr<ScopedWorkDir> workDir_;
};

/// Seconds of a recorded call, relative to the record's start.
double seconds_of(const sim::TrafficEntry& entry);

}  // namespace veld::test
