#include "app/process_start.h"

#include <cstdio>

#include "app/callback_table.h"
#include "app/exit_sequence.h"
#include "platform/rte/rte.h"
#include "platform/rte/signals.h"

namespace {
#ifdef _WIN32
// Windows's C run-time buffers a line-buffered stream fully: each print goes out whole instead.
constexpr int kOutputBuffering = _IONBF;
#else
constexpr int kOutputBuffering = _IOLBF;
#endif
}  // namespace

int veld_process_start(int argc, char* argv[], const OnceAlone& onceAlone, const char* guardName) {
    // Into a pipe or a file the standard output would otherwise keep whole blocks back, and a
    // crash would lose the last purge and status lines. Before anything is printed.
    static_cast<void>(
        std::setvbuf(stdout, nullptr, kOutputBuffering, BUFSIZ));  // fails only on bad mode
    std::size_t count = 0;
    const CallbackEntry* table = program_callbacks(&count);
    RegisterCallbacks(table, count);
    // A Ctrl-C in the terminal, a logout or a closed terminal leaves the way the Close button
    // does.
    veld::rte::WatchQuitSignals(&RunExitSequence);
    const int status = veld_main(argc, argv, onceAlone, guardName);
    // As the run-time's start-up code does: main may leave early (a panel that would not
    // load) with the run-time still open, and its windows must go before the process's
    // statics do. After a normal run main has closed it already; a second close does nothing.
    CloseCVIRTE();
    return status;
}
