#include "app/exit_sequence.h"

#include "app/program_files.h"
#include "app/settings.h"
#include "link/discovery.h"
#include "link/supervisor_state.h"
#include "platform/rte/rte.h"

void RunExitSequence() {
    SuspendTimerCallbacks();
    if (g_supervisor.shuttingDown != 0)
        return;
    g_supervisor.shuttingDown = 1;
    // A settings file that cannot be written is reported by the save; the program leaves all
    // the same.
    static_cast<void>(SaveSettings(kSettingsFile));
    closeUsb();
    QuitUserInterface(0);
}

int file_exit1(int /*panel*/, int /*control*/, int event, void* /*callbackData*/,
               int /*eventData1*/, int /*eventData2*/) {
    if (event == EVENT_COMMIT)
        RunExitSequence();
    return 0;
}

void file_exit(int /*menuBar*/, int /*menuItem*/, void* /*callbackData*/, int /*panel*/) {
    RunExitSequence();
}
