// Start-up, the event loop and the way out, for the whole program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/callback_table.h"
#include "app/main_program.h"
#include "app/process_start.h"
#include "app/program_files.h"
#include "link/link_state.h"
#include "link/supervisor_state.h"
#include "platform/instance/single_instance.h"
#include "platform/rte/headless.h"
#include "platform/rte/rte.h"
#include "tests/app/program_scenario.h"
#include "ui/core/panel_handles.h"
#include "ui/main_uir.h"

namespace veld::test {
namespace {

namespace hl = veld::rte::headless;

// Adds nothing to ProgramScenario; each test here drives the whole program through its scheduled
// steps (at), its runs, its virtual clock and its bridge bench.
class StartupShutdown : public ProgramScenario {};

TEST_F(StartupShutdown, NormalRunShowsTheMainWindowAndLeavesWithStatusZero) {
    // Filled inside the step at 1.0, while the main window is up, and checked only once
    // run_program_until has come back with status 0.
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
    // In a 20-character "Mmm dd yyyy hh:mm:ss", index 3 is the space after the month, 6 the one
    // after the day, 11 the one after the year, and 14 and 17 the two colons.
    EXPECT_EQ(stamp[3], ' ');
    EXPECT_EQ(stamp[6], ' ');
    EXPECT_EQ(stamp[11], ' ');
    EXPECT_EQ(stamp[14], ':');
    EXPECT_EQ(stamp[17], ':');
}

TEST_F(StartupShutdown, SecondCopyPrintsWaitsTwoSecondsAndLeavesWithStatusOne) {
    // This handle takes the guard under the program's own name first, so the program's attempt
    // meets ERROR_ALREADY_EXISTS and it behaves as a second copy.
    HANDLE first = CreateMutexA(nullptr, 1, kInstanceMutexName);
    ASSERT_EQ(GetLastError(), ERROR_SUCCESS);
    int status = 0;
    const std::string out = capture_stdout([&] { status = run_program(); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "Program Already Running...\nMultiple Executions are Disallowed.\n");
    // Exactly 2.0 on the scenario's clock means the two-second wait was all the time this run let
    // pass.
    EXPECT_DOUBLE_EQ(duration_to_seconds(clock_.now()), 2.0);
    EXPECT_EQ(g_panels.main, 0) << "no panel is loaded by a second copy";
    EXPECT_EQ(hl::active_panel(), 0);
    EXPECT_TRUE(bench().traffic().entries().empty()) << "a second copy never touches the bridge";
    EXPECT_FALSE(settings_exist());
    // The handle is closed without a ReleaseMutex; casting to void drops the result, which this
    // test does not check.
    static_cast<void>(CloseHandle(first));
}

TEST_F(StartupShutdown, PanelThatCannotLoadEndsWithMinusOne) {
    // Without the program's callbacks registered the resource's callback names are unknown,
    // so the first LoadPanel fails.
    char name[] = "/usr/bin/veld5170";
    // argv is built from writable arrays because veld_main takes char* arguments, as main does.
    char* argv[] = {name, nullptr};
    testing::internal::CaptureStderr();
    EXPECT_EQ(veld_main(1, argv), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(bench().traffic().entries().empty());
    // Which file, which panel and what is wrong, in one line.
    EXPECT_THAT(err, testing::StartsWith("veld5170: cannot load its panels: "));
    EXPECT_THAT(err, testing::HasSubstr("main.uir: panel PANELMAIN: control "));
    EXPECT_THAT(err, testing::EndsWith(", which the program does not have\n"));
    // Counting newlines checks that the whole message is a single line ending in one '\n'.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line";
}

/// Runs main with every callback but @p missing registered. @return 0 when main failed with
/// -1 after loading the main panel and before touching the bridge.
int main_without_callback(const char* missing) {
    std::size_t count = 0;
    const CallbackEntry* all = program_callbacks(&count);
    std::vector<CallbackEntry> table;
    // Names are compared as strings, so exactly the entries whose name equals missing are dropped
    // and every other one is kept in order.
    for (std::size_t i = 0; i < count; ++i) {
        if (std::string(all[i].name) != missing)
            table.push_back(all[i]);
    }
    // The shortened table is registered before veld_main, so only the panel whose resource names
    // the missing callback fails to load.
    RegisterCallbacks(table.data(), table.size());
    char name[] = "veld5170";
    char* argv[] = {name, nullptr};
    const int status = veld_main(1, argv);
    const bool untouched = sim::bench().traffic().entries().empty();
    // g_panels.main above zero proves the main panel loaded before the failure; any other outcome
    // gives 3, which the death test reads as a failure.
    return status == -1 && g_panels.main > 0 && untouched ? 0 : 3;
}

TEST_F(StartupShutdown, DebugOrHelpPanelThatCannotLoadEndsWithMinusOne) {
    struct Row {
        const char* missing;  ///< a callback only that panel names
        const char* panel;
    };
    // CB_Debug is named only by the debug panel and quitpanel only by the help panel, so each row
    // breaks exactly one of them.
    const Row rows[] = {{"CB_Debug", "debug"}, {"quitpanel", "help"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.panel);
        // ASSERT_EXIT runs each row in a child process, so the changed callback table and whatever
        // the failed start left behind do not reach the next row; std::exit hands on the helper's
        // 0 or 3.
        ASSERT_EXIT(std::exit(main_without_callback(row.missing)), testing::ExitedWithCode(0), "");
    }
}

TEST_F(StartupShutdown, TheSingleInstanceGuardIsReleasedAtExit) {
    EXPECT_EQ(run_program_until(1.0), 0);
    // ERROR_SUCCESS on a new handle shows that no lock from the finished run is still held.
    HANDLE next = CreateMutexA(nullptr, 1, kInstanceMutexName);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "a copy started now runs";
    static_cast<void>(ReleaseMutex(next));
    static_cast<void>(CloseHandle(next));
}

TEST_F(StartupShutdown, RestorePopupComesAfterTheWindowAndBeforeTheFirstPass) {
    bool mainShown = false;
    // Starting at 1 makes the later check for 0 fail if the popup never appears; mainShown
    // starting false does the same.
    std::size_t bridgeCallsBefore = 1;
    hl::on_popup([&](const hl::Popup&) {
        mainShown = hl::panel_visible(g_panels.main);
        bridgeCallsBefore = bench().traffic().entries().size();
        // Answers the popup at once, with no operator time, unlike the 30.0 used further down.
        return 0.0;
    });
    EXPECT_EQ(run_program_until(1.0), 0);
    EXPECT_EQ(popup_lines(),
              (std::vector<std::string>{"Restore Error: Unable to find Restore File"}));
    EXPECT_TRUE(mainShown);
    EXPECT_EQ(bridgeCallsBefore, 0u);
}

TEST_F(StartupShutdown, LeavingSavesTheSettingsAndClosesTheBridgeOnce) {
    // Choosing item 1 makes the saved file show DATA_SELECT 1, which tells it apart from the 0
    // written when nothing was chosen.
    at(1.0, [] { ASSERT_EQ(hl::choose(g_panels.main, PANELMAIN_DATA_SELECT, 1), UIENoError); });
    at(2.0, [] {
        leave();
        // A second exit request (the close box, a signal) must not run the sequence again.
        leave();
    });
    // There is no time limit here; the leave calls at 2.0 are what end the run.
    EXPECT_EQ(run_program(), 0);
    EXPECT_EQ(read_settings(), "VELD_5170-EV_ConfigData V1.0.0\nDATA_SELECT 1\n");
    // On the USB door a close is the release of the interface (a listing opens and closes
    // devices too, but claims and releases nothing).
    std::size_t closes = 0;
    // door_bridge_op names each traffic entry's operation, and only FT_Close entries are counted.
    for (const auto& e : bench().traffic().entries())
        closes += door_bridge_op(e) == "FT_Close" ? 1 : 0;
    EXPECT_EQ(closes, 1u);
    // After two leave calls the flag is 1, the same value a single exit leaves.
    EXPECT_EQ(g_supervisor.shuttingDown, 1);
}

TEST_F(StartupShutdown, ExitWithoutBoardStillWritesTheSettings) {
    // The board's bridge is gone before the start, yet the exit still writes the default
    // DATA_SELECT 0.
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
#ifndef _WIN32
        {"SIGTERM", [] { std::raise(SIGTERM); }},
        {"SIGINT", [] { std::raise(SIGINT); }},
        {"SIGHUP (terminal closed)", [] { std::raise(SIGHUP); }},
#endif
    };
    // Each way runs in its own child process, because a signal or the exit sequence ends that
    // process; the settings file is removed first, so settings_exist shows that this way wrote it.
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        if (std::filesystem::exists(work_dir() / "settings.cfg"))
            std::filesystem::remove(work_dir() / "settings.cfg");
        // The child exits 0 only when the status is 0, the settings were written and shuttingDown
        // is 1; any other case exits 3.
        ASSERT_EXIT(
            {
                at(1.0, way.leave);
                const int status = run_program();
                std::exit(status == 0 && settings_exist() && g_supervisor.shuttingDown == 1 ? 0
                                                                                            : 3);
            },
            testing::ExitedWithCode(0), "");
    }
}

// Signals are Linux's; Windows's console requests have tests of their own.
#ifndef _WIN32
TEST_F(StartupShutdown, QuitDuringTheStartupMessageBoxReachesNoBoard) {
    // No settings file: "Restore Error" is up when the session ends.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        ASSERT_EXIT(
            {
                // Each child starts from the folder as the one before left it.
                std::filesystem::remove(work_dir() / "settings.cfg");
                hl::on_popup([signal](const hl::Popup&) {
                    // Raising the signal from inside the popup hook makes it arrive while the
                    // Restore Error box is open.
                    std::raise(signal);
                    // If the program waited for this answer, the clock would pass 30 seconds; the
                    // check below for under 1.0 shows it left without waiting.
                    return 30.0;  // the operator would have taken a while
                });
                const int status = run_program();
                const bool quiet = bench().traffic().entries().empty();
                std::fprintf(stderr, "status %d, bridge calls %zu, popups %zu\n", status,
                             bench().traffic().entries().size(), hl::popups().size());
                std::exit(status == 0 && quiet && settings_exist() && hl::popups().size() == 1 &&
                                  duration_to_seconds(clock_.now()) < 1.0
                              ? 0
                              : 3);
            },
            testing::ExitedWithCode(0), "");
    }
}

// The shared folder is made writable by all, and set_lock_directory sends the guard there, so
// taking the guard fails with "others may write to it".
TEST_F(StartupShutdown, GuardThatCannotBeTakenIsSaidAndTheProgramRunsAllTheSame) {
    // Others may write to the lock's folder: it is no safe place for the lock.
    const std::filesystem::path shared = work_dir() / "shared";
    ASSERT_TRUE(std::filesystem::create_directory(shared));
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    veld::instance::set_lock_directory(shared.c_str());
    testing::internal::CaptureStderr();
    const int status = run_program_until(1.0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    EXPECT_THAT(
        err, testing::HasSubstr("veld5170: cannot guard against a second copy: " + shared.string() +
                                ": others may write to it; running "
                                "without it\n"));
    // No lock file is left in the refused folder, and the traffic check below shows the program
    // went on to use the bridge.
    EXPECT_FALSE(std::filesystem::exists(shared / (std::string(kInstanceMutexName) + ".lock")));
    EXPECT_FALSE(bench().traffic().entries().empty()) << "the program ran";
}
#endif

TEST_F(StartupShutdown, WorkOfTheOnlyCopyRunsAfterTheGuardAndBeforeThePanels) {
    int calls = 0;
    int mainPanelThen = -1;
    // mainPanelThen starts at -1, so reading 0 proves the work ran while no panel was loaded yet.
    const OnceAlone recordings = [&] {
        ++calls;
        mainPanelThen = g_panels.main;
        return 0;
    };
    char name[] = "veld5170";
    char* argv[] = {name, nullptr};
    {
        // Another copy runs: the work is not done.
        HANDLE other = CreateMutexA(nullptr, 1, kInstanceMutexName);
        ASSERT_EQ(GetLastError(), ERROR_SUCCESS);
        static_cast<void>(
            capture_stdout([&] { EXPECT_EQ(veld_process_start(1, argv, recordings), 1); }));
        EXPECT_EQ(calls, 0);
        static_cast<void>(CloseHandle(other));
    }
    // The leave is scheduled before this start, so the one run that does the work ends at 1.0.
    at(1.0, [] { leave(); });
    EXPECT_EQ(veld_process_start(1, argv, recordings), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(mainPanelThen, 0) << "done before the panels were loaded";
}

TEST_F(StartupShutdown, WorkOfTheOnlyCopyThatFailsEndsTheProgramWithItsStatus) {
    char name[] = "veld5170";
    char* argv[] = {name, nullptr};
    // A work function that returns 2 ends the start with 2, before any panel is loaded and before
    // any bridge call.
    EXPECT_EQ(veld_process_start(1, argv, [] { return 2; }), 2);
    EXPECT_EQ(g_panels.main, 0);
    EXPECT_TRUE(bench().traffic().entries().empty());
    // The guard was given back.
    HANDLE next = CreateMutexA(nullptr, 1, kInstanceMutexName);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    static_cast<void>(CloseHandle(next));
}

TEST_F(StartupShutdown, ExitButtonActsOnCommitOnly) {
    at(1.0, [] {
        // None of these four events may start the exit; shuttingDown still being 0 at 2.0 shows
        // that they were ignored.
        for (int event : {EVENT_LEFT_CLICK, EVENT_RIGHT_CLICK, EVENT_GOT_FOCUS, EVENT_KEYPRESS}) {
            EXPECT_EQ(hl::event(g_panels.main, PANELMAIN_CLOSE, event), UIENoError);
        }
    });
    at(2.0, [] {
        // leave() then ends the run, so run_program returns 0.
        EXPECT_EQ(g_supervisor.shuttingDown, 0);
        leave();
    });
    EXPECT_EQ(run_program(), 0);
}

}  // namespace
}  // namespace veld::test
