#include "app/main_program.h"

#include <cstdio>

#include "app/build_stamp.h"
#include "app/program_files.h"
#include "app/settings.h"
#include "app/supervisor.h"
#include "platform/instance/single_instance.h"
#include "platform/rte/rte.h"
#include "ui/core/panel_handles.h"
#include "ui/main_uir.h"

namespace {

constexpr double kSecondCopyWait = 2.0;

void report_restore_result(int unrestored) {
    if (unrestored > 0) {
        char text[96];
        std::snprintf(text, sizeof text, "Unable to Restore All Settings.  %d of %d Restored",
                      1 - unrestored, 1);
        MessagePopup("Restore Error", text);
    } else if (unrestored < 0) {
        MessagePopup("Restore Error", "Unable to find Restore File");
    }
}

}  // namespace

int veld_main(int /*argc*/, char* argv[]) {
    HANDLE instance = CreateMutexA(nullptr, 1, kInstanceMutexName);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        std::printf("Program Already Running...\nMultiple Executions are Disallowed.\n");
        std::fflush(stdout);
        Delay(kSecondCopyWait);
        static_cast<void>(CloseHandle(instance));
        return 1;
    }
    if (InitCVIRTE(nullptr, argv, nullptr) == 0)
        return -1;
    if ((g_panels.main = LoadPanel(0, kResourceFile, PANELMAIN)) < 0)
        return -1;
    if ((g_panels.debug = LoadPanel(0, kResourceFile, PANELDEBUG)) < 0)
        return -1;
    if ((g_panels.help = LoadPanel(0, kResourceFile, PANELHELP)) < 0)
        return -1;

    SetPanelAttribute(g_panels.main, ATTR_TITLE, kMainPanelTitle);
    SetCtrlVal(g_panels.main, PANELMAIN_VER, kVersionText);
    SetCtrlAttribute(g_panels.main, PANELMAIN_VER, ATTR_TOOLTIP_TEXT, build_stamp());
    DisplayPanel(g_panels.main);
    g_supervisor.pleaseWaitBlink = 1;
    report_restore_result(RestoreSettings(kSettingsFile));
    CB_Timer(g_panels.main, PANELMAIN_TIMER, EVENT_TIMER_TICK, nullptr, 0, 0);

    RunUserInterface();

    DiscardPanel(g_panels.main);
    CloseCVIRTE();
    // Without a guard (it could not be created) there is nothing to release or close.
    static_cast<void>(ReleaseMutex(instance));
    static_cast<void>(CloseHandle(instance));
    return 0;
}
