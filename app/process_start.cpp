#include "app/process_start.h"

#include "app/callback_table.h"
#include "app/exit_sequence.h"
#include "app/main_program.h"
#include "platform/rte/rte.h"
#include "platform/rte/signals.h"

int veld_process_start(int argc, char* argv[]) {
    std::size_t count = 0;
    const CallbackEntry* table = program_callbacks(&count);
    RegisterCallbacks(table, count);
    // A Ctrl-C in the terminal or a logout leaves the way the Close button does.
    veld::rte::WatchQuitSignals(&RunExitSequence);
    return veld_main(argc, argv);
}
