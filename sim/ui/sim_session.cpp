#include "sim/ui/sim_session.h"

namespace veld::sim {

bool load_bench(const SimOptions& options, Bench& bench, std::string& error) {
    error.clear();
    bench.traffic().set_capacity(kTrafficKeptInMemory);
    if (!options.bench_file.empty()) {
        const LoadResult loaded = bench.load_bench_file(options.bench_file);
        if (!loaded.ok) {
            error = "cannot use the bench file \"" + options.bench_file + "\":";
            for (const std::string& e : loaded.errors)
                error += "\n  " + e;
            if (loaded.errors.empty())
                error += " it does not describe a bench";
            return false;
        }
    }
    return true;
}

bool start_recordings(const SimOptions& options, Bench& bench, std::string& error) {
    error.clear();
    if (!options.trace_file.empty() && !bench.start_trace(options.trace_file)) {
        error = bench.bridge_ids().empty()
                    ? "cannot record a trace: the bench has no bridge whose lines could be traced"
                    : "cannot write the trace file \"" + options.trace_file + "\"";
        return false;
    }
    // The header goes to disk at once; later edges follow with flush_recordings().
    bench.flush_trace();
    if (!options.log_file.empty() && !bench.stream_log(options.log_file)) {
        error = "cannot write the log file \"" + options.log_file + "\"";
        end_session(bench);
        return false;
    }
    return true;
}

void flush_recordings(Bench& bench) {
    bench.flush_trace();
}

void end_session(Bench& bench) {
    bench.stop_trace();
    bench.traffic().stop_stream();
}

}  // namespace veld::sim
