#pragma once
// What veld5170-sim does around the program's run: sets the bench up from its options before
// the program starts, starts the recordings once the program has found no other copy running,
// and closes them after it has left, so that both files are complete however the program
// ended (Close button, File > Exit, SIGINT, SIGTERM or SIGHUP).

#include <cstddef>
#include <string>

#include "sim/bench.h"
#include "sim/ui/sim_options.h"

namespace veld::sim {

/// Bridge calls the running program's traffic record keeps in memory: enough for the bench
/// window's tail. The diagnostic alone makes 30000 calls; the --log file gets every call.
inline constexpr std::size_t kTrafficKeptInMemory = 1000;

/// Bounds the traffic record kept in memory and loads the bench file the options name, or
/// keeps the default bench.
/// @param[out] error why it failed, one line per problem. @return false when the file cannot
/// be loaded.
[[nodiscard]] bool load_bench(const SimOptions& options, Bench& bench, std::string& error);

/// Starts the pin trace and the traffic log the options ask for. Both files are created or
/// truncated here, so this runs only once the program is known to be the only copy: a second
/// copy must not empty the files of the one that runs.
/// @param[out] error why it failed. @return false when a file cannot be written; the bench is
/// then left with no recording running.
[[nodiscard]] bool start_recordings(const SimOptions& options, Bench& bench, std::string& error);

/// Hands the pin trace written so far to its file (the traffic log flushes every line
/// itself), so that a killed program leaves both files usable up to that moment.
void flush_recordings(Bench& bench);

/// Ends the trace (writing its last time stamp) and the traffic log.
void end_session(Bench& bench);

}  // namespace veld::sim
