// Start-up, the event loop and the way out, for the whole program.
#include <gtest/gtest.h>

#include <csignal>

#include "app/main_program.h"
#include "app/program_files.h"
#include "link/link_state.h"
#include "platform/instance/single_instance.h"
#include "platform/rte/headless.h"
#include "platform/rte/rte.h"
#include "tests/app/program_scenario.h"
#include "ui/core/panel_handles.h"
#include "ui/main_uir.h"

namespace veld::test {
namespace {

namespace hl = veld::rte::headless;

class StartupShutdown : public ProgramScenario {};

TEST_F(StartupShutdown, NormalRunShowsTheMainWindowAndLeavesWithStatusZero) {
    char title[128] = {};
    char version[32] = {};
    char stamp[64] = {};
    at(1.0, [&] {
        EXPECT_TRUE(hl::panel_visible(g_panels.main));
        EXPECT_FALSE(hl::panel_visible(g_panels.debug));
        EXPECT_FALSE(hl::panel_visible(g_panels.help));
        GetPanelAttribute(g_panels.main, ATTR_TITLE, title, sizeof title);
        GetCtrlVal(g_panels.main, PANELMAIN_VER, version, sizeof version);
        GetCtrlAttribute(g_panels.main, PANELMAIN_VER, ATTR_TOOLTIP_TEXT, stamp, sizeof stamp);
    });
    EXPECT_EQ(run_program_until(2.0), 0);
    EXPECT_STREQ(title, "PRBS Generator VELD_5170-EV         TORVELIK");
    EXPECT_STREQ(version, "V 1.0.0");
    // "Mmm dd yyyy hh:mm:ss"
    ASSERT_EQ(std::string(stamp).size(), 20u);
    EXPECT_EQ(stamp[3], ' ');
    EXPECT_EQ(stamp[6], ' ');
    EXPECT_EQ(stamp[11], ' ');
    EXPECT_EQ(stamp[14], ':');
    EXPECT_EQ(stamp[17], ':');
}

TEST_F(StartupShutdown, SecondCopyPrintsWaitsTwoSecondsAndLeavesWithStatusOne) {
    HANDLE first = CreateMutexA(nullptr, 1, kInstanceMutexName);
    ASSERT_EQ(GetLastError(), ERROR_SUCCESS);
    int status = 0;
    const std::string out = capture_stdout([&] { status = run_program(); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "Program Already Running...\nMultiple Executions are Disallowed.\n");
    EXPECT_DOUBLE_EQ(duration_to_seconds(clock_.now()), 2.0);
    EXPECT_EQ(g_panels.main, 0) << "no panel is loaded by a second copy";
    EXPECT_EQ(hl::active_panel(), 0);
    EXPECT_TRUE(bench().traffic().entries().empty()) << "a second copy never touches the bridge";
    EXPECT_FALSE(settings_exist());
    static_cast<void>(CloseHandle(first));
}

TEST_F(StartupShutdown, PanelThatCannotLoadEndsWithMinusOne) {
    // Without the program's callbacks registered the resource's callback names are unknown,
    // so the first LoadPanel fails.
    char name[] = "veld5170";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(veld_main(1, argv), -1);
    EXPECT_TRUE(bench().traffic().entries().empty());
}

TEST_F(StartupShutdown, RestorePopupComesAfterTheWindowAndBeforeTheFirstPass) {
    bool mainShown = false;
    std::size_t bridgeCallsBefore = 1;
    hl::on_popup([&](const hl::Popup&) {
        mainShown = hl::panel_visible(g_panels.main);
        bridgeCallsBefore = bench().traffic().entries().size();
        return 0.0;
    });
    EXPECT_EQ(run_program_until(1.0), 0);
    EXPECT_EQ(popup_lines(),
              (std::vector<std::string>{"Restore Error: Unable to find Restore File"}));
    EXPECT_TRUE(mainShown);
    EXPECT_EQ(bridgeCallsBefore, 0u);
}

TEST_F(StartupShutdown, LeavingSavesTheSettingsAndClosesTheBridgeOnce) {
    at(1.0, [] { ASSERT_EQ(hl::choose(g_panels.main, PANELMAIN_DATA_SELECT, 1), UIENoError); });
    at(2.0, [] {
        leave();
        // A second exit request (the close box, a signal) must not run the sequence again.
        leave();
    });
    EXPECT_EQ(run_program(), 0);
    EXPECT_EQ(read_settings(), "VELD_5170-EV_ConfigData V1.0.0\nDATA_SELECT 1\n");
    // The bridge API's door records FT_Close itself; the USB door's record holds libusb calls,
    // among them the opens and closes of every listing, so only the settings count there.
    if (door_records_bridge_calls()) {
        std::size_t closes = 0;
        for (const auto& e : bench().traffic().entries())
            closes += e.op == "FT_Close" ? 1 : 0;
        EXPECT_EQ(closes, 1u);
    }
    EXPECT_EQ(g_link.shuttingDown, 1);
}

TEST_F(StartupShutdown, ExitWithoutBoardStillWritesTheSettings) {
    bench().unplug(board_bridge());
    EXPECT_EQ(run_program_until(1.0), 0);
    EXPECT_EQ(read_settings(), "VELD_5170-EV_ConfigData V1.0.0\nDATA_SELECT 0\n");
}

TEST_F(StartupShutdown, EveryWayOutRunsTheExitSequence) {
    struct Way {
        const char* name;
        std::function<void()> leave;
    };
    const Way ways[] = {
        {"File > Exit",
         [] { EXPECT_EQ(hl::pick_menu(g_panels.main, MENUBAR_MENU_FILE_Exit), UIENoError); }},
        {"close box", [] { EXPECT_EQ(hl::close_box(g_panels.main), UIENoError); }},
        {"SIGTERM", [] { std::raise(SIGTERM); }},
        {"SIGINT", [] { std::raise(SIGINT); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        if (std::filesystem::exists(work_dir() / "settings.cfg"))
            std::filesystem::remove(work_dir() / "settings.cfg");
        ASSERT_EXIT(
            {
                at(1.0, way.leave);
                const int status = run_program();
                std::exit(status == 0 && settings_exist() && g_link.shuttingDown == 1 ? 0 : 3);
            },
            testing::ExitedWithCode(0), "");
    }
}

TEST_F(StartupShutdown, ExitButtonActsOnCommitOnly) {
    at(1.0, [] {
        for (int event : {EVENT_LEFT_CLICK, EVENT_RIGHT_CLICK, EVENT_GOT_FOCUS, EVENT_KEYPRESS}) {
            EXPECT_EQ(hl::event(g_panels.main, PANELMAIN_CLOSE, event), UIENoError);
        }
    });
    at(2.0, [] {
        EXPECT_EQ(g_link.shuttingDown, 0);
        leave();
    });
    EXPECT_EQ(run_program(), 0);
}

}  // namespace
}  // namespace veld::test
