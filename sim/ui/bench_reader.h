#pragma once
// Copies what the Virtual bench window shows out of the virtual board. Reads only: the bench
// and its bridges are left as they are, and no bridge call is made.

#include <vector>

#include "sim/bench.h"
#include "sim/traffic.h"
#include "sim/ui/bench_snapshot.h"

namespace veld::sim::ui {

/// Bytes of a call the traffic tail shows before it cuts the rest short.
inline constexpr std::size_t kTrafficBytesShown = 24;

[[nodiscard]] std::vector<BridgeRow> read_bridges(const Bench& bench);
/// The board, generator and lines of bridge @p id; an absent or unplugged bridge shows as
/// not present (its board has no power).
[[nodiscard]] BoardView read_board(Bench& bench, BridgeId id);
/// @param start the traffic record's start, to which times are relative.
[[nodiscard]] TrafficRow traffic_row(const TrafficEntry& entry, Duration start);
/// @return the bridge type's name ("FT232H", ...).
[[nodiscard]] const char* bridge_type_name(std::uint32_t type);

}  // namespace veld::sim::ui
