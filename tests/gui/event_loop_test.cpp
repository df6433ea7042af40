// The Qt view's event loop: painting while a callback waits, ticks during a message box, the
// input that waits during long work, and quit signals.
#include "tests/gui/gui_support.h"

namespace gui_test {
namespace {

using rte_test::calls;
using rte_test::calls_of;
using ::testing::ElementsAre;

/// Records the text a label shows each time it is painted.
class PaintWatch : public QObject {
  public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            painted.push_back(static_cast<QLabel*>(o)->text());
        return false;
    }
    std::vector<QString> painted;
};

// A callback writes a value and waits: the window shows the value while the wait is under
// way, and other windows keep painting.
TEST_F(QtPanels, WindowsRepaintWhileACallbackWaits) {
    veld::VirtualClock clock;
    veld::install_clock(&clock);
    auto* ver = find<QLabel>(main_window_, "PANELMAIN_VER");
    auto* note = find<QLabel>(main_window_, "PANELMAIN_TEXTMSG_7");
    ASSERT_NE(ver, nullptr);
    ASSERT_NE(note, nullptr);
    PaintWatch ver_paints;
    PaintWatch note_paints;
    ver->installEventFilter(&ver_paints);
    note->installEventFilter(&note_paints);
    std::vector<QString> during_wait;
    std::size_t note_paints_during_wait = 0;
    rte_test::on("CB_Reset", [&](const rte_test::Call&) {
        ASSERT_EQ(SetCtrlVal(main_, PANELMAIN_VER, "V 9.9.9"), 0);
        note->update();  // an expose that only the wait can serve
        const std::size_t before = note_paints.painted.size();
        ASSERT_EQ(Delay(0.2), 0);
        during_wait = ver_paints.painted;
        note_paints_during_wait = note_paints.painted.size() - before;
    });
    QTest::keyClick(main_window_, Qt::Key_F5);
    ASSERT_EQ(calls_of("CB_Reset").size(), 1u);
    EXPECT_THAT(during_wait, ::testing::Contains(QString("V 9.9.9")));
    EXPECT_GE(note_paints_during_wait, 1u);
    EXPECT_EQ(clock.now(), veld::seconds_to_duration(0.2)) << "the wait ran on the test's clock";
    veld::install_clock(nullptr);
}

/// Counts the timer events Qt delivers, to any object.
class TimerEvents final : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Timer)
            ++count;
        return QObject::eventFilter(watched, e);
    }
    int count = 0;
};

// Ticks that fall due while a message box is open wait for it without polling: nothing wakes
// the program for them meanwhile, and they run once (coalesced) when the box has gone.
TEST_F(QtPanels, TicksDueDuringAMessageBoxWaitWithoutPolling) {
    veld::VirtualClock clock;
    veld::install_clock(&clock);
    TimerEvents timers;
    std::size_t ticks_before_box = 0;
    std::size_t ticks_during_box = 0;
    QTimer::singleShot(0, main_window_, [&] {
        clock.advance(veld::seconds_to_duration(10.0));  // every timer's tick is overdue
        ASSERT_EQ(ResumeTimerCallbacks(), 0);            // and the view knows it
        ticks_before_box = calls_of("CB_Timer").size();
        QTimer::singleShot(0, main_window_, [&] {
            QApplication::instance()->installEventFilter(&timers);
            for (int i = 0; i < 50; ++i)
                QCoreApplication::processEvents();
            QApplication::instance()->removeEventFilter(&timers);
            ticks_during_box = calls_of("CB_Timer").size();
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            box->close();
        });
        ASSERT_EQ(MessagePopup("Bug Detected", "writeFtBus Too Many Retries"), 0);
        // The tick that waited runs now; the loop ends with it (or, failing that, soon after).
        rte_test::on("CB_Timer", [](const rte_test::Call&) { QuitUserInterface(0); });
        QTimer::singleShot(5000, main_window_, [] { QuitUserInterface(0); });
    });
    EXPECT_EQ(RunUserInterface(), 0);
    EXPECT_EQ(ticks_during_box, ticks_before_box);
    EXPECT_LE(timers.count, 5) << "the run-time polled for the ticks while the box was open";
    EXPECT_EQ(calls_of("CB_Timer").size(), ticks_before_box + 1) << "one tick, coalesced";
    veld::install_clock(nullptr);
}

// Input that waits in the window system's queue reaches the run-time when a callback that runs
// long asks for it, and is held back until that callback has returned.
TEST_F(QtPanels, LongWorkTakesInTheInputThatWaits) {
    int before = -1;
    int after = -1;
    rte_test::on("CB_Reset", [&](const rte_test::Call&) {
        QCoreApplication::postEvent(main_window_, new QCloseEvent());  // the close box
        before = HeldCommit(main_, PANELMAIN_CLOSE, 0);
        ASSERT_EQ(ProcessPendingInput(), 0);
        after = HeldCommit(main_, PANELMAIN_CLOSE, 0);
        EXPECT_THAT(calls_of("file_exit1"), ::testing::IsEmpty());
    });
    QTest::keyClick(main_window_, Qt::Key_F5);
    ASSERT_EQ(calls_of("CB_Reset").size(), 1u);
    EXPECT_EQ(before, 0);
    EXPECT_EQ(after, 1);
    QCoreApplication::processEvents();
    EXPECT_THAT(events(calls_of("file_exit1")), ElementsAre(EVENT_COMMIT));
}

}  // namespace
}  // namespace gui_test

namespace {

bool g_quitHandled = false;

void on_quit_signal() {
    g_quitHandled = true;
    QuitUserInterface(0);
}

class QtQuitSignal : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        g_quitHandled = false;
        rte_test::register_stubs();
        veld::rte::WatchQuitSignals(&on_quit_signal);
        veld::rte::UseQtView();
        ASSERT_NE(InitCVIRTE(nullptr, nullptr, nullptr), 0);
        panel_ = LoadPanel(0, "main.uir", PANELMAIN);
        ASSERT_GT(panel_, 0);
        ASSERT_EQ(DisplayPanel(panel_), 0);
    }
    void TearDown() override { CloseCVIRTE(); }
    int panel_ = 0;
};

TEST_F(QtQuitSignal, EndsAStartupMessageBoxAndRunsTheHandlerBeforeTheProgramGoesOn) {
    // A logout while a message box of the start-up waits for the operator: the box goes and
    // the handler runs at once, before the code that showed the box takes another step.
    QTimer::singleShot(100, [] { std::raise(SIGTERM); });
    EXPECT_EQ(MessagePopup("Restore Error", "Unable to find Restore File"), 0);
    EXPECT_TRUE(g_quitHandled);
    EXPECT_EQ(RunUserInterface(), 0) << "the loop has been told to quit already";
}

TEST_F(QtQuitSignal, WaitsForTheCallbackThatShowedTheBox) {
    bool handledInside = true;
    rte_test::on("CB_Reset", [&](const rte_test::Call&) {
        QTimer::singleShot(100, [] { std::raise(SIGHUP); });
        EXPECT_EQ(MessagePopup("Bug Detected", "text"), 0);
        handledInside = g_quitHandled;
    });
    int result = -1;
    ASSERT_EQ(CallCtrlCallback(panel_, PANELMAIN_PRBS_RESET_BUTTON, EVENT_COMMIT, 0, 0, &result),
              0);
    EXPECT_FALSE(handledInside) << "no callback is cut into";
    EXPECT_TRUE(g_quitHandled);
}

}  // namespace
