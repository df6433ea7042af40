#pragma once
// Bench scenarios as TOML. A file lists the bridges in enumeration order, the fault rules, the
// timed plug events and the options; an empty file is a bench with no bridge.
//
//   [options]   latency_hold, library_version ("3.02.16" or a number), driver_version,
//               undriven_high, bitmode_reset ("uart" | "keep" | "release"),
//               channel_suffix_on_description,
//               live_pattern_select, and the unconfirmed-behaviour switches
//               reject_read_with_write_edge, do_returns_after_write,
//               receiver_sees_new_level, switch_latch_needs_whole_bytes
//   [usb_delay] how late the D2XX door's answers reach the driver's queue: fixed_us and
//               random_us (every answer: a fixed part and an evenly drawn one), late_ms and
//               late_chance (that share of answers late by that much besides), seed
//   [[bridge]]  description, serial, type ("FT232H" | "FT2232H"), location, board, plugged,
//               open_elsewhere, no_access, handle_field
//   [[fault]]   op, bridge (serial or 0-based index), kind (fail | short_read | short_write |
//               stray_bytes | bad_command | unplug), status (number or "FT_IO_ERROR"), after,
//               times (0 = always), always, probability, seed, limit, bytes, opcode
//   [[event]]   at (seconds after loading), action (plug | unplug | replug), bridge
//
// The parser takes outside input: every text and list is bounded, every number range-checked,
// unknown keys are errors, and nothing it is given can crash it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/bench.h"
#include "sim/faults.h"

namespace veld::sim {

struct BridgeRef {
    std::optional<std::size_t> index;   ///< position in the file's bridge list
    std::optional<std::string> serial;  ///< a bridge's serial
};

struct FaultDescription {
    FaultRule rule;
    BridgeRef bridge;
};

struct EventDescription {
    double at_seconds = 0;
    PlugAction action = PlugAction::Unplug;
    BridgeRef bridge;
};

struct BenchDescription {
    BenchOptions options;
    std::vector<BridgeSpec> bridges;
    std::vector<FaultDescription> faults;
    std::vector<EventDescription> events;
};

inline constexpr std::size_t kMaxBenchBridges = 256;
inline constexpr std::size_t kMaxBenchFaults = 256;
inline constexpr std::size_t kMaxBenchEvents = 256;
inline constexpr std::size_t kMaxStrayBytes = 4096;

/// Parses @p text into @p out. Pure: touches no bench. @return ok, or the errors found, each
/// with its line where known.
LoadResult parse_bench_text(std::string_view text, BenchDescription& out);

/// "3.02.16" to 0x00030216: each part is up to two hexadecimal digits. @return false if
/// @p text is not of that form.
bool parse_version_word(std::string_view text, std::uint32_t& out);

}  // namespace veld::sim
