// Timer ticks on the headless view: when they come, and when they must not.
#include <gmock/gmock.h>

#include "tests/rte/headless_fixture.h"

namespace rte_test {
namespace {

using ::testing::DoubleNear;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace headless = veld::rte::headless;

class Timers : public HeadlessPanels {};

// The main timer's ticks at 0.5, 1.0 and 1.5 s fit a 0.5 s interval counted from load. The debug
// timer's eight ticks by 1.7 s fit a 0.2 s grid, which matches its 1.4 and 1.6 s ticks in the
// delay test.
TEST_F(Timers, TickAtTheirIntervalsFromLoadAlsoWhileTheirPanelIsHidden) {
    ASSERT_EQ(run_until(1.7), 0);
    EXPECT_THAT(times(calls_of("CB_Timer")),
                ElementsAre(DoubleNear(0.5, 1e-9), DoubleNear(1.0, 1e-9), DoubleNear(1.5, 1e-9)));
    // The debug panel was never shown; its timer ticks all the same.
    EXPECT_EQ(calls_of("CBTimer_DEBUG").size(), 8u);
    EXPECT_THAT(events(calls_of("CB_Timer")), Each(EVENT_TIMER_TICK));
    EXPECT_EQ(calls_of("CB_Timer")[0].control, PANELMAIN_TIMER);
    EXPECT_EQ(calls_of("CBTimer_DEBUG")[0].panel, debug_);
}

TEST_F(Timers, DoNotTickOutsideRunUserInterface) {
    // Delay and the clock advance let five seconds pass with no RunUserInterface loop running, so
    // no tick may be delivered.
    ASSERT_EQ(Delay(3.0), UIENoError);
    clock_.advance(veld::seconds_to_duration(2.0));
    EXPECT_THAT(calls(), IsEmpty());
}

// A callback that waits 1.3 s holds every timer; the ticks missed meanwhile come as one, late,
// and the timer then keeps to its grid.
TEST_F(Timers, NeverTickDuringADelayAndCoalesceWhatWasMissed) {
    // The reset commit at 0.1 s blocks inside CB_Reset until 1.4 s. The main timer's 0.5 and 1.0 s
    // ticks fold into a single tick at 1.4, and 1.5 then follows on the original grid. The debug
    // timer likewise gives 1.4, then 1.6.
    on("CB_Reset", [](const Call&) { ASSERT_EQ(Delay(1.3), UIENoError); });
    headless::at(0.1,
                 [this] { ASSERT_EQ(headless::commit(main_, PANELMAIN_PRBS_RESET_BUTTON), 0); });
    ASSERT_EQ(run_until(1.75), 0);
    for (const Call& c : calls())
        if (c.name != "CB_Reset") {
            EXPECT_FALSE(c.time > 0.1 && c.time < 1.4) << c.name << " at " << c.time;
        }
    EXPECT_THAT(times(calls_of("CB_Timer")),
                ElementsAre(DoubleNear(1.4, 1e-9), DoubleNear(1.5, 1e-9)));
    EXPECT_THAT(times(calls_of("CBTimer_DEBUG")),
                ElementsAre(DoubleNear(1.4, 1e-9), DoubleNear(1.6, 1e-9)));
}

TEST_F(Timers, NeverTickWhileAPopupIsOpen) {
    on("CB_Reset", [](const Call&) { ASSERT_EQ(MessagePopup("Error", "Board lost"), 0); });
    // The handler's return value is how long the popup stays open, so it closes at 2.3 s. The
    // single tick at 2.3 stands for the 0.5 to 2.0 s ticks, and the next grid tick at 2.5 falls
    // past the run's end.
    headless::on_popup([](const headless::Popup&) { return 2.0; });  // read for two seconds
    headless::at(0.3,
                 [this] { ASSERT_EQ(headless::commit(main_, PANELMAIN_PRBS_RESET_BUTTON), 0); });
    ASSERT_EQ(run_until(2.45), 0);
    ASSERT_EQ(headless::popups().size(), 1u);
    EXPECT_EQ(headless::popups()[0].title, "Error");
    EXPECT_EQ(headless::popups()[0].text, "Board lost");
    EXPECT_DOUBLE_EQ(headless::popups()[0].time, 0.3);
    for (const Call& c : calls())
        EXPECT_FALSE(c.time > 0.3 && c.time < 2.3) << c.name << " at " << c.time;
    EXPECT_THAT(times(calls_of("CB_Timer")), ElementsAre(DoubleNear(2.3, 1e-9)));
}

TEST_F(Timers, NeverTickInsideAnotherCallback) {
    int depth = 0;
    int overlaps = 0;
    for (const std::string& name : callback_names())
        on(name, [&](const Call&) {
            overlaps += depth;
            ++depth;
            ASSERT_EQ(Delay(0.35), UIENoError);
            --depth;
        });
    ASSERT_EQ(run_until(5.0), 0);
    // Makes sure enough callbacks ran for the overlap count to mean something.
    EXPECT_GT(calls().size(), 5u);
    EXPECT_EQ(overlaps, 0);
}

TEST_F(Timers, SuspendStopsThemAndResumeGivesOneLateTick) {
    // Suspending at 0.7 s, after the 0.5 tick, holds the 1.0, 1.5 and 2.0 s ticks. Resuming at
    // 2.25 s delivers one tick at once, and the 2.5 s tick keeps the grid.
    headless::at(0.7, [] { ASSERT_EQ(SuspendTimerCallbacks(), 0); });
    headless::at(2.25, [] { ASSERT_EQ(ResumeTimerCallbacks(), 0); });
    ASSERT_EQ(run_until(2.6), 0);
    EXPECT_THAT(times(calls_of("CB_Timer")),
                ElementsAre(DoubleNear(0.5, 1e-9), DoubleNear(2.25, 1e-9), DoubleNear(2.5, 1e-9)));
}

TEST_F(Timers, AttributesSwitchATimerOffAndChangeItsInterval) {
    ASSERT_EQ(SetCtrlAttribute(debug_, PANELDEBUG_TIMER_DEBUG, ATTR_ENABLED, 0), 0);
    // A 300 ms interval gives ticks at 0.3, 0.6 and 0.9 s within the first second.
    ASSERT_EQ(SetCtrlAttribute(main_, PANELMAIN_TIMER, ATTR_INTERVAL_MS, 300), 0);
    int interval = 0;
    ASSERT_EQ(GetCtrlAttribute(main_, PANELMAIN_TIMER, ATTR_INTERVAL_MS, &interval), 0);
    EXPECT_EQ(interval, 300);
    ASSERT_EQ(run_until(1.0), 0);
    EXPECT_THAT(calls_of("CBTimer_DEBUG"), IsEmpty());
    EXPECT_THAT(times(calls_of("CB_Timer")),
                ElementsAre(DoubleNear(0.3, 1e-9), DoubleNear(0.6, 1e-9), DoubleNear(0.9, 1e-9)));
}

TEST_F(Timers, TimeLimitStopsARunThatWouldNotEnd) {
    bool stopped = false;
    // Nothing here ends the run, so only the time limit returns from RunUserInterface. Four
    // main-timer ticks, at 0.5 to 2.0 s, fit a stop at 2.0 s.
    headless::on_time_limit([&] { stopped = true; });
    headless::set_time_limit(2.0);
    EXPECT_EQ(RunUserInterface(), headless::kStoppedByLimit);
    EXPECT_TRUE(stopped);
    EXPECT_LE(now(), 2.0);
    EXPECT_EQ(calls_of("CB_Timer").size(), 4u);
}

}  // namespace
}  // namespace rte_test
