// The operator's input on the headless view: which events callbacks receive, shortcut keys,
// close boxes, menus, and input that arrives while a callback runs.
#include <gmock/gmock.h>

#include <csignal>

#include "platform/rte/signals.h"
#include "tests/rte/headless_fixture.h"

namespace rte_test {
namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
namespace headless = veld::rte::headless;

// The tests use the panel handles main_, debug_ and help_ and the call record calls() that
// HeadlessPanels provides.
class Input : public HeadlessPanels {
  protected:
    // Reads an int control value, or -1 if GetCtrlVal leaves v untouched. It uses EXPECT rather
    // than ASSERT because gtest's ASSERT needs a void function, and this one returns a value and
    // is also called inside callbacks.
    int value(int panel, int control) {
        int v = -1;
        EXPECT_EQ(GetCtrlVal(panel, control, &v), 0);
        return v;
    }
};

// One operator action on the ring, the events CB_DataSelect must get from it in order, and the
// ring's value afterwards.
struct RingCase {
    const char* what;
    std::function<int(int panel)> act;
    std::vector<int> events;
    int value_after;
};

TEST_F(Input, RingGetsEveryEventButOnlyAChoiceChangesIt) {
    const RingCase cases[] = {
        {"choose PRBS15",
         [](int p) { return headless::choose(p, PANELMAIN_DATA_SELECT, 1); },
         {EVENT_VAL_CHANGED, EVENT_COMMIT},
         1},
        {"choose the shown item",
         [](int p) { return headless::choose(p, PANELMAIN_DATA_SELECT, 0); },
         {EVENT_COMMIT},
         0},
        {"wheel down",
         [](int p) { return headless::wheel(p, PANELMAIN_DATA_SELECT, -1); },
         {EVENT_MOUSE_WHEEL_SCROLL},
         0},
        {"wheel up",
         [](int p) { return headless::wheel(p, PANELMAIN_DATA_SELECT, 1); },
         {EVENT_MOUSE_WHEEL_SCROLL},
         0},
        {"right click",
         [](int p) { return headless::right_click(p, PANELMAIN_DATA_SELECT); },
         {EVENT_RIGHT_CLICK, EVENT_RIGHT_CLICK_UP},
         0},
        {"left click",
         [](int p) { return headless::click(p, PANELMAIN_DATA_SELECT); },
         {EVENT_LEFT_CLICK, EVENT_LEFT_CLICK_UP},
         0},
        {"key press",
         [](int p) { return headless::event(p, PANELMAIN_DATA_SELECT, EVENT_KEYPRESS, 'x'); },
         {EVENT_KEYPRESS},
         0},
        {"focus",
         [](int p) { return headless::event(p, PANELMAIN_DATA_SELECT, EVENT_GOT_FOCUS); },
         {EVENT_GOT_FOCUS},
         0},
    };
    // Each case starts from an empty record and the ring back at item 0. Because the record is
    // cleared before SetCtrlVal, the comparison counts on SetCtrlVal raising no callback event.
    // For example, choosing item 1 moves the value from 0 to 1 and yields EVENT_VAL_CHANGED then
    // EVENT_COMMIT. Choosing the item already shown yields only EVENT_COMMIT. The wheel, clicks,
    // key and focus leave the value at 0.
    for (const RingCase& c : cases) {
        SCOPED_TRACE(c.what);
        calls().clear();
        ASSERT_EQ(SetCtrlVal(main_, PANELMAIN_DATA_SELECT, 0), 0);
        ASSERT_EQ(c.act(main_), 0);
        EXPECT_THAT(events(calls_of("CB_DataSelect")), ElementsAreArray(c.events));
        EXPECT_EQ(value(main_, PANELMAIN_DATA_SELECT), c.value_after);
    }
}

TEST_F(Input, CheckBoxToggleChangesTheValueBeforeItsEvents) {
    ASSERT_EQ(DisplayPanel(debug_), 0);
    int seen = -1;
    // The box is checked at load, so reading 0 here on EVENT_VAL_CHANGED proves the toggle stored
    // its new value before the callback ran.
    on("CB_Debug", [&](const Call& c) {
        if (c.event == EVENT_VAL_CHANGED)
            seen = value(debug_, PANELDEBUG_PRBS_CTR);
    });
    ASSERT_EQ(headless::toggle(debug_, PANELDEBUG_PRBS_CTR), 0);
    EXPECT_THAT(events(calls_of("CB_Debug")), ElementsAre(EVENT_VAL_CHANGED, EVENT_COMMIT));
    EXPECT_EQ(seen, 0);  // PRBS_CTR is checked at load
    // A click on the now unchecked box flips it back to 1. The record grows by the click's own
    // down and up events, followed by the change and commit.
    ASSERT_EQ(headless::click(debug_, PANELDEBUG_PRBS_CTR), 0);
    EXPECT_EQ(value(debug_, PANELDEBUG_PRBS_CTR), 1);
    EXPECT_THAT(events(calls_of("CB_Debug")),
                ElementsAre(EVENT_VAL_CHANGED, EVENT_COMMIT, EVENT_LEFT_CLICK, EVENT_LEFT_CLICK_UP,
                            EVENT_VAL_CHANGED, EVENT_COMMIT));
}

// Each refusal returns its error code: typing into the serial number, toggling a ring, choosing
// item 5 of the ring, toggling on the unshown debug panel, commit on id 99, and commit on the
// dimmed button. The final IsEmpty proves none of them reached a callback.
TEST_F(Input, IndicatorsAndHiddenPanelsRefuseInput) {
    EXPECT_EQ(headless::type_text(main_, PANELMAIN_SERIAL_NUMBER, "ABC"),
              veld::rte::UIEControlNotOperable);
    EXPECT_EQ(headless::toggle(main_, PANELMAIN_DATA_SELECT), veld::rte::UIEControlNotOperable);
    EXPECT_EQ(headless::choose(main_, PANELMAIN_DATA_SELECT, 5), UIEValueOutOfRange);
    EXPECT_EQ(headless::toggle(debug_, PANELDEBUG_SCK), headless::kPanelNotShown);
    EXPECT_EQ(headless::commit(main_, 99), UIEBadControlId);
    ASSERT_EQ(SetCtrlAttribute(main_, PANELMAIN_PRBS_RESET_BUTTON, ATTR_DIMMED, 1), 0);
    EXPECT_EQ(headless::commit(main_, PANELMAIN_PRBS_RESET_BUTTON),
              veld::rte::UIEControlNotOperable);
    EXPECT_THAT(calls(), IsEmpty());
}

// The debug button cannot be clicked because it lies out of sight, yet F9 still commits it.
// press_key returns 1 when a bound control was committed and 0 for F2, which nothing binds. The
// three keys give exactly one EVENT_COMMIT each: HELP_F1, CB_Reset and open_debug_panel.
TEST_F(Input, ShortcutKeysCommitButtonsOutOfSightWhileTheirPanelIsActive) {
    EXPECT_EQ(headless::click(main_, PANELMAIN_DEBUG), headless::kOutOfSight);
    EXPECT_EQ(headless::press_key(main_, "F1"), 1);
    EXPECT_EQ(headless::press_key(main_, "F5"), 1);
    EXPECT_EQ(headless::press_key(main_, "F9"), 1);
    EXPECT_EQ(headless::press_key(main_, "F2"), 0);
    EXPECT_THAT(calls_of("HELP_F1"), ElementsAre(::testing::Field(&Call::event, EVENT_COMMIT)));
    EXPECT_THAT(calls_of("CB_Reset"), ElementsAre(::testing::Field(&Call::event, EVENT_COMMIT)));
    EXPECT_THAT(calls_of("open_debug_panel"),
                ElementsAre(::testing::Field(&Call::event, EVENT_COMMIT)));
    EXPECT_EQ(calls().size(), 3u);

    // Showing the debug panel makes it the active window: the main panel's keys go quiet until
    // the operator comes back to it.
    ASSERT_EQ(DisplayPanel(debug_), 0);
    // While debug is active, main's keys report kPanelNotActive, and debug has no F9 of its own,
    // so it returns 0. Hiding debug hands activity back to main, and F9 then makes the second
    // open_debug_panel call.
    EXPECT_EQ(headless::active_panel(), debug_);
    EXPECT_EQ(headless::press_key(main_, "F9"), headless::kPanelNotActive);
    EXPECT_EQ(headless::press_key(debug_, "F9"), 0);
    ASSERT_EQ(HidePanel(debug_), 0);
    EXPECT_EQ(headless::active_panel(), main_);
    EXPECT_EQ(headless::press_key(main_, "F9"), 1);
    EXPECT_EQ(calls_of("open_debug_panel").size(), 2u);
}

// Closing help, debug and main in that order commits help's QUITPANELHELP, debug's CLOSE and
// main's CLOSE in the same order, each with a single EVENT_COMMIT.
TEST_F(Input, CloseBoxesCommitTheirPanelsCloseControl) {
    ASSERT_EQ(DisplayPanel(debug_), 0);
    ASSERT_EQ(DisplayPanel(help_), 0);
    ASSERT_EQ(headless::close_box(help_), 0);
    ASSERT_EQ(headless::close_box(debug_), 0);
    ASSERT_EQ(headless::close_box(main_), 0);
    ASSERT_EQ(calls().size(), 3u);
    EXPECT_EQ(calls()[0].name, "quitpanel");
    EXPECT_EQ(calls()[0].control, PANELHELP_QUITPANELHELP);
    EXPECT_EQ(calls()[1].name, "quitDebug");
    EXPECT_EQ(calls()[1].control, PANELDEBUG_CLOSE);
    EXPECT_EQ(calls()[2].name, "file_exit1");
    EXPECT_EQ(calls()[2].control, PANELMAIN_CLOSE);
    EXPECT_THAT(events(calls()), ElementsAre(EVENT_COMMIT, EVENT_COMMIT, EVENT_COMMIT));
}

// Only main has a menu bar; GetPanelMenuBar gives 0 for debug. The Exit item and the Help menu run
// their callbacks. Picking MENUBAR_MENU_FILE is refused as not operable, and id 40 is a bad id, so
// only two calls are recorded.
TEST_F(Input, MenuBarItemsAndTheHelpCommandRunTheirCallbacks) {
    EXPECT_GT(GetPanelMenuBar(main_), 0);
    EXPECT_EQ(GetPanelMenuBar(debug_), 0);
    ASSERT_EQ(headless::pick_menu(main_, MENUBAR_MENU_FILE_Exit), 0);
    ASSERT_EQ(headless::pick_menu(main_, MENUBAR_MENU_HELP), 0);
    EXPECT_EQ(headless::pick_menu(main_, MENUBAR_MENU_FILE), veld::rte::UIEControlNotOperable);
    EXPECT_EQ(headless::pick_menu(main_, 40), UIEBadControlId);
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[0].name, "file_exit");
    EXPECT_EQ(calls()[0].control, MENUBAR_MENU_FILE_Exit);
    EXPECT_EQ(calls()[0].panel, main_);
    EXPECT_EQ(calls()[1].name, "open_help_panel");
}

// A key pressed while a callback waits is handled once that callback has returned, in order.
TEST_F(Input, InputDuringACallbackIsHandledAfterIt) {
    // CB_Reset holds the loop for 0.25 s on the virtual clock. F5 at 1.1 starts it, and it returns
    // at 1.35. The F1 and F5 that arrive at 1.2 and 1.3 are both handled at 1.35, in arrival
    // order, so HELP_F1 runs before the second CB_Reset.
    on("CB_Reset", [](const Call&) { ASSERT_EQ(Delay(0.25), 0); });
    headless::at(1.1, [this] { ASSERT_EQ(headless::press_key(main_, "F5"), 1); });
    headless::at(1.2, [this] { ASSERT_EQ(headless::press_key(main_, "F1"), 1); });
    headless::at(1.3, [this] { ASSERT_EQ(headless::press_key(main_, "F5"), 1); });
    ASSERT_EQ(run_until(2.0), 0);
    EXPECT_THAT(times(calls_of("CB_Reset")),
                ElementsAre(DoubleNear(1.1, 1e-9), DoubleNear(1.35, 1e-9)));
    EXPECT_THAT(times(calls_of("HELP_F1")), ElementsAre(DoubleNear(1.35, 1e-9)));
    // Keys given from inside a callback wait for it as well.
    calls().clear();
    // F9 pressed inside HELP_F1 is accepted with 1, but open_debug_panel has not run by the time
    // the callback checks. It runs only after HELP_F1 returns, which the size check after the
    // outer F1 confirms.
    on("HELP_F1", [this](const Call&) {
        ASSERT_EQ(headless::press_key(main_, "F9"), 1);
        EXPECT_THAT(calls_of("open_debug_panel"), IsEmpty());
    });
    ASSERT_EQ(headless::press_key(main_, "F1"), 1);
    EXPECT_EQ(calls_of("open_debug_panel").size(), 1u);
}

// The code the handler passes to QuitUserInterface, which run_until then returns. Each test sets
// it before WatchQuitSignals.
int g_quit_code = 0;
void on_quit_signal() {
    // Recording with Timer() lets tests check when the handler ran relative to callbacks.
    calls().push_back({"signal", 0, 0, 0, Timer()});
    static_cast<void>(QuitUserInterface(g_quit_code));
}

// CB_Reset starts at 0.6, raises SIGTERM, then waits 0.4 s. The handler waits for the callback, so
// it runs at 1.0, after "reset done". It ends the loop with code 7 well before the 10 s limit.
TEST_F(Input, QuitSignalRunsTheHandlerOnTheLoopOnceNoCallbackRuns) {
    g_quit_code = 7;
    veld::rte::WatchQuitSignals(&on_quit_signal);
    on("CB_Reset", [](const Call&) {
        ASSERT_EQ(std::raise(SIGTERM), 0);
        ASSERT_EQ(Delay(0.4), 0);
        calls().push_back({"reset done", 0, 0, 0, Timer()});
    });
    headless::at(0.6, [this] { ASSERT_EQ(headless::press_key(main_, "F5"), 1); });
    EXPECT_EQ(run_until(10.0), 7);
    ASSERT_GE(calls().size(), 3u);
    EXPECT_EQ(calls()[calls().size() - 2].name, "reset done");
    EXPECT_EQ(calls().back().name, "signal");
    EXPECT_DOUBLE_EQ(calls().back().time, 1.0);
}

// A callback that runs long looks at the input held back meanwhile: input that waits is taken
// in only when it asks, a commit it withdraws never runs, and what it only looks at runs after
// it, in order.
TEST_F(Input, LongWorkSeesTheHeldInputAndMayWithdrawACommit) {
    // A quit code of 0 lets run_until return 0 when the held signal's handler finally quits. Every
    // Seen field starts at -1, so a query that never ran shows.
    g_quit_code = 0;
    veld::rte::WatchQuitSignals(&on_quit_signal);
    struct Seen {
        int help_before = -1;
        int help = -1;
        int help_after_withdrawal = -1;
        int close = -1;
        int exit_pick = -1;
        int help_pick = -1;
        int signal = -1;
    } seen;
    // The work starts at 1.0 and waits 1.0 s, while the input at 1.5 is held. F1's commit is
    // invisible before ProcessPendingInput and visible after it. The query with 1 withdraws it, so
    // the next query sees 0 and HELP_F1 never runs. The close box appears as a held commit on
    // CLOSE. The Exit pick is held, the Help menu is not, and the signal is held.
    on("CB_Reset", [&seen, this](const Call&) {
        ASSERT_EQ(Delay(1.0), 0);
        seen.help_before = HeldCommit(main_, PANELMAIN_HELP_BUTTON_F1, 0);
        ASSERT_EQ(ProcessPendingInput(), 0);
        seen.help = HeldCommit(main_, PANELMAIN_HELP_BUTTON_F1, 1);
        seen.help_after_withdrawal = HeldCommit(main_, PANELMAIN_HELP_BUTTON_F1, 0);
        seen.close = HeldCommit(main_, PANELMAIN_CLOSE, 0);
        seen.exit_pick = HeldMenuPick(main_, MENUBAR_MENU_FILE_Exit);
        seen.help_pick = HeldMenuPick(main_, MENUBAR_MENU_HELP);
        seen.signal = QuitSignalHeld();
        calls().push_back({"long work done", 0, 0, 0, Timer()});
    });
    headless::at(1.0, [this] { ASSERT_EQ(headless::press_key(main_, "F5"), 1); });
    // All four inputs arrive at 1.5, halfway through the long work.
    headless::input_at(1.5, [this] {
        ASSERT_EQ(headless::press_key(main_, "F1"), 1);
        ASSERT_EQ(headless::close_box(main_), 0);
        ASSERT_EQ(headless::pick_menu(main_, MENUBAR_MENU_FILE_Exit), 0);
        ASSERT_EQ(std::raise(SIGTERM), 0);
    });
    EXPECT_EQ(run_until(10.0), 0);
    EXPECT_EQ(seen.help_before, 0) << "input is taken in only when the work asks";
    EXPECT_EQ(seen.help, 1);
    EXPECT_EQ(seen.help_after_withdrawal, 0);
    EXPECT_EQ(seen.close, 1) << "the close box commits the close control";
    EXPECT_EQ(seen.exit_pick, 1);
    EXPECT_EQ(seen.help_pick, 0);
    EXPECT_EQ(seen.signal, 1);
    EXPECT_THAT(calls_of("HELP_F1"), IsEmpty()) << "a withdrawn commit never runs";
    // Timer callbacks and CB_Reset itself are dropped, leaving what ran after the work. The close
    // box's file_exit1, then file_exit and then the signal handler run in input order, with the
    // withdrawn F1 absent. file_exit1 runs at 2.0, which is the 1.0 start plus the 1.0 s wait.
    std::vector<std::string> after;
    for (const Call& c : calls())
        if (c.name != "CB_Timer" && c.name != "CBTimer_DEBUG" && c.name != "CB_Reset")
            after.push_back(c.name);
    EXPECT_THAT(after, ElementsAre("long work done", "file_exit1", "file_exit", "signal"));
    EXPECT_DOUBLE_EQ(calls_of("file_exit1").front().time, 2.0);
}

}  // namespace
}  // namespace rte_test
