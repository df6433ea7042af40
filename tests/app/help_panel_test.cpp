// The help panel, opened by F1 or the menu bar's Help, hidden by its Close button.
#include <gtest/gtest.h>

#include "platform/rte/headless.h"
#include "platform/rte/rte.h"
#include "tests/app/program_scenario.h"
#include "ui/core/panel_handles.h"
#include "ui/help_panel.h"
#include "ui/main_uir.h"

namespace veld::test {
namespace {

namespace hl = veld::rte::headless;

class HelpPanel : public ProgramScenario {};

TEST_F(HelpPanel, F1AndMenuOpenTheSamePanelWhichCloseHides) {
    at(1.0, [] {
        EXPECT_EQ(hl::value_text(g_panels.help, PANELHELP_TEXTMSG_VER), "Version 0.0.0");
        EXPECT_EQ(hl::press_key(g_panels.main, "F1"), 1);
        EXPECT_TRUE(hl::panel_visible(g_panels.help));
        EXPECT_EQ(hl::value_text(g_panels.help, PANELHELP_TEXTMSG_VER), "Version 1.0.0");
        int top = 0;
        int left = 0;
        GetPanelPos(g_panels.help, &top, &left);
        EXPECT_EQ(top, 22);
        EXPECT_EQ(left, 410);
    });
    at(1.5, [] {
        EXPECT_EQ(hl::commit(g_panels.help, PANELHELP_QUITPANELHELP), UIENoError);
        EXPECT_FALSE(hl::panel_visible(g_panels.help));
        EXPECT_EQ(g_help.open, 0);
    });
    at(2.0, [] {
        EXPECT_EQ(hl::pick_menu(g_panels.main, MENUBAR_MENU_HELP), UIENoError);
        EXPECT_TRUE(hl::panel_visible(g_panels.help));
        EXPECT_EQ(g_help.open, 1);
        EXPECT_EQ(hl::close_box(g_panels.help), UIENoError);
        EXPECT_FALSE(hl::panel_visible(g_panels.help));
    });
    EXPECT_EQ(run_program_until(2.5), 0);
}

TEST_F(HelpPanel, OpenersWhileOpenChangeNothingButBringItForward) {
    at(1.0, [] {
        EXPECT_EQ(hl::press_key(g_panels.main, "F1"), 1);
        SetCtrlVal(g_panels.help, PANELHELP_TEXTMSG_VER, "marker");
        EXPECT_EQ(hl::activate(g_panels.main), UIENoError);
        EXPECT_EQ(hl::press_key(g_panels.main, "F1"), 1);
        EXPECT_EQ(hl::value_text(g_panels.help, PANELHELP_TEXTMSG_VER), "marker");
        EXPECT_EQ(hl::active_panel(), g_panels.help);
        EXPECT_EQ(hl::pick_menu(g_panels.main, MENUBAR_MENU_HELP), UIENoError);
        EXPECT_EQ(hl::value_text(g_panels.help, PANELHELP_TEXTMSG_VER), "marker");
    });
    EXPECT_EQ(run_program_until(1.5), 0);
}

TEST_F(HelpPanel, CloseActsOnlyOnCommitOfTheHelpPanel) {
    at(1.0, [] {
        EXPECT_EQ(hl::press_key(g_panels.main, "F1"), 1);
        quitpanel(g_panels.main, PANELHELP_QUITPANELHELP, EVENT_COMMIT, nullptr, 0, 0);
        EXPECT_TRUE(hl::panel_visible(g_panels.help));
        EXPECT_EQ(hl::right_click(g_panels.help, PANELHELP_QUITPANELHELP), UIENoError);
        EXPECT_TRUE(hl::panel_visible(g_panels.help));
        EXPECT_EQ(g_help.open, 1);
    });
    EXPECT_EQ(run_program_until(1.5), 0);
}

}  // namespace
}  // namespace veld::test
