#include "app/main_program.h"

#include <cstdio>

#include "app/build_stamp.h"
#include "app/program_files.h"
#include "app/settings.h"
#include "app/supervisor.h"
#include "platform/instance/single_instance.h"
#include "platform/rte/front.h"
#include "platform/rte/load_failure.h"
#include "platform/rte/locate.h"
#include "platform/rte/rte.h"
#include "platform/rte/standard_output.h"
#include "ui/core/panel_handles.h"
#include "ui/core/panel_wiring.h"
#include "ui/debug_panel.h"
#include "ui/main_uir.h"

namespace {

constexpr double kSecondCopyWait = 2.0;

void report_restore_result(int unrestored) {
    if (unrestored > 0) {
        char text[96];
        std::snprintf(text, sizeof text, "Unable to Restore All Settings.  %d of %d Restored",
                      1 - unrestored, 1);
        MessagePopup("Restore Error", text);
    } else if (unrestored == kSettingsUnreadable) {
        // The file is there: saying it is missing would send the operator looking for it.
        MessagePopup("Restore Error", "Unable to read Restore File");
    } else if (unrestored < 0) {
        MessagePopup("Restore Error", "Unable to find Restore File");
    }
}

/// A second copy started later brings the main window to the front (without a guard, or
/// where no request can be taken, it only refuses to start).
void bring_to_front_on_request(HANDLE guard) {
    veld::rte::FrontRequests requests;
    if (guard == nullptr)
        return;
#ifdef _WIN32
    requests.message = veld::instance::front_request_message(guard);
#else
    requests.fd = veld::instance::listen_for_front_requests(guard);
    requests.take = &veld::instance::take_front_requests;
#endif
    veld::rte::BringToFrontOnRequest(requests, g_panels.main);
}

/// A panel that cannot be loaded ends the program: its user learns which file and why.
int panel_not_loaded(char* argv[]) {
    veld::rte::print_out(veld::rte::program_name(argv) +
                             ": cannot load its panels: " + veld::rte::last_load_failure() + "\n",
                         true);
    return -1;
}

}  // namespace

int veld_main(int /*argc*/, char* argv[], const OnceAlone& onceAlone, const char* guardName) {
    g_supervisor.startTime = veld::clock().now();
    HANDLE instance = CreateMutexA(nullptr, 1, guardName);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // The operator who starts the program again is looking for it: the running copy
        // comes to the front. A copy too old to take the request is only not brought forward.
        static_cast<void>(veld::instance::ask_for_front(instance));
        // Not through printf: started from Explorer there may be no stream to print through,
        // and the operator must still see why nothing opens.
        veld::rte::print_out("Program Already Running...\nMultiple Executions are Disallowed.\n");
        Delay(kSecondCopyWait);
        static_cast<void>(CloseHandle(instance));
        return 1;
    }
    if (instance == nullptr) {
        // Refusing to run would lock the user out over a folder they may not be able to
        // mend; running unguarded is said out loud instead.
        std::fprintf(stderr, "%s: cannot guard against a second copy: %s; running without it\n",
                     veld::rte::program_name(argv).c_str(),
                     veld::instance::guard_failure().c_str());
    }
    if (onceAlone) {
        const int status = onceAlone();
        if (status != 0) {
            // Without a guard (it could not be created) there is nothing to release or close.
            static_cast<void>(ReleaseMutex(instance));
            static_cast<void>(CloseHandle(instance));
            return status;
        }
    }
    if (InitCVIRTE(nullptr, argv, nullptr) == 0)
        return -1;
    if ((g_panels.main = LoadPanel(0, kResourceFile, PANELMAIN)) < 0)
        return panel_not_loaded(argv);
    if ((g_panels.debug = LoadPanel(0, kResourceFile, PANELDEBUG)) < 0)
        return panel_not_loaded(argv);
    debug_panel_loaded();
    if ((g_panels.help = LoadPanel(0, kResourceFile, PANELHELP)) < 0)
        return panel_not_loaded(argv);
    wire_panels();

    SetPanelAttribute(g_panels.main, ATTR_TITLE, kMainPanelTitle);
    SetCtrlVal(g_panels.main, PANELMAIN_VER, kVersionText);
    SetCtrlAttribute(g_panels.main, PANELMAIN_VER, ATTR_TOOLTIP_TEXT, build_stamp());
    DisplayPanel(g_panels.main);
    bring_to_front_on_request(instance);
    g_supervisor.pleaseWaitBlink = 1;
    report_restore_result(RestoreSettings(kSettingsFile));
    // The first pass runs as the timer's callback would, so that a quit asked for meanwhile
    // (a signal while it waits) waits for its end instead of cutting into its frames; after
    // a quit, the pass touches nothing.
    static_cast<void>(CallCtrlCallback(g_panels.main, PANELMAIN_TIMER, EVENT_TIMER_TICK, 0, 0,
                                       nullptr));  // the panel and its timer were just loaded

    RunUserInterface();

    DiscardPanel(g_panels.main);
    CloseCVIRTE();
    // Without a guard (it could not be created) there is nothing to release or close.
    static_cast<void>(ReleaseMutex(instance));
    static_cast<void>(CloseHandle(instance));
    return 0;
}
