#pragma once
// What veld5170-sim does around the program's run: sets the bench up from its options before
// the program starts, and closes the recordings after it has left, so that both files are
// complete however the program ended (Close button, File > Exit, SIGINT or SIGTERM).

#include <string>

#include "sim/bench.h"
#include "sim/ui/sim_options.h"

namespace veld::sim {

/// Loads the bench file (or keeps the default bench), then starts the pin trace and the
/// traffic log the options ask for. @param[out] error why it failed, one line per problem.
/// @return false when a file cannot be loaded or written; the bench is then left with no
/// recording running.
[[nodiscard]] bool start_session(const SimOptions& options, Bench& bench, std::string& error);

/// Hands the pin trace written so far to its file (the traffic log flushes every line
/// itself), so that a killed program leaves both files usable up to that moment.
void flush_recordings(Bench& bench);

/// Ends the trace (writing its last time stamp) and the traffic log.
void end_session(Bench& bench);

}  // namespace veld::sim
