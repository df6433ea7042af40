#include "ui/help_panel.h"

#include "platform/rte/rte.h"
#include "res/version.h"
#include "ui/core/panel_handles.h"
#include "ui/main_uir.h"

HelpPanelState g_help{};

namespace {

constexpr const char* kHelpVersionText = "Version " VELD_VERSION;

void open_help() {
    if (g_help.open != 0) {
        // Already shown: only brought to the front.
        DisplayPanel(g_panels.help);
        return;
    }
    SetCtrlVal(g_panels.help, PANELHELP_TEXTMSG_VER, kHelpVersionText);
    DisplayPanel(g_panels.help);
    g_help.open = 1;
}

}  // namespace

int HELP_F1(int /*panel*/, int /*control*/, int event, void* /*callbackData*/, int /*eventData1*/,
            int /*eventData2*/) {
    if (event == EVENT_COMMIT)
        open_help();
    return 0;
}

void open_help_panel(int /*menuBar*/, int /*menuItem*/, void* /*callbackData*/, int /*panel*/) {
    open_help();
}

int quitpanel(int panel, int /*control*/, int event, void* /*callbackData*/, int /*eventData1*/,
              int /*eventData2*/) {
    if (event == EVENT_COMMIT && panel == g_panels.help) {
        HidePanel(g_panels.help);
        g_help.open = 0;
    }
    return 0;
}
