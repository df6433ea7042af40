// The Qt view: keys, wheel, right clicks, values set from code, and the close box.
#include "tests/gui/gui_support.h"

namespace gui_test {
namespace {

using rte_test::calls;
using rte_test::calls_of;
using ::testing::ElementsAre;

TEST_F(QtPanels, FunctionKeysCommitTheButtonsBelowTheVisibleArea) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(main_window_));
    auto* debug = find(main_window_, "PANELMAIN_DEBUG");
    ASSERT_NE(debug, nullptr);
    // The debug button lies at or below the bottom of the client area, so it is not visible, yet
    // the function keys must still reach it.
    EXPECT_GE(debug->y(), main_window_->findChild<QWidget*>("PANELMAIN_CLIENT")->height());
    QTest::keyClick(main_window_, Qt::Key_F1);
    QTest::keyClick(main_window_, Qt::Key_F5);
    QTest::keyClick(main_window_, Qt::Key_F9);
    const std::vector<rte_test::Call> seen = operator_calls();
    // Exactly three operator callbacks must be recorded, one per key and in key order; a stray
    // extra event would fail here.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].name, "HELP_F1");
    EXPECT_EQ(seen[1].name, "CB_Reset");
    EXPECT_EQ(seen[2].name, "open_debug_panel");
    for (const rte_test::Call& c : seen)
        EXPECT_EQ(c.event, EVENT_COMMIT) << c.name;
}

TEST_F(QtPanels, WheelLeavesTheRingAndAKeyChoiceChangesIt) {
    auto* ring = find<QComboBox>(main_window_, "PANELMAIN_DATA_SELECT");
    ASSERT_NE(ring, nullptr);
    // The three wheel steps alternate in sign, but the ring must stay at index 0 ("PRBS7"); the
    // wheel only reports an EVENT_MOUSE_WHEEL_SCROLL per step and never moves the selection.
    for (int delta : {-120, 120, -120}) {
        QWheelEvent wheel(QPointF(5, 5), ring->mapToGlobal(QPointF(5, 5)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(ring, &wheel);
    }
    int value = -1;
    ASSERT_EQ(GetCtrlVal(main_, PANELMAIN_DATA_SELECT, &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(ring->currentText(), "PRBS7");
    EXPECT_THAT(
        events(calls_of("CB_DataSelect")),
        ElementsAre(EVENT_MOUSE_WHEEL_SCROLL, EVENT_MOUSE_WHEEL_SCROLL, EVENT_MOUSE_WHEEL_SCROLL));

    // The recorded calls are cleared so the counts below come only from the key press.
    calls().clear();
    ring->setFocus();
    // With the ring focused, Down moves it from index 0 to 1, which must raise exactly one
    // EVENT_VAL_CHANGED and one EVENT_COMMIT.
    QTest::keyClick(ring, Qt::Key_Down);
    ASSERT_EQ(GetCtrlVal(main_, PANELMAIN_DATA_SELECT, &value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_THAT(calls_of("CB_DataSelect", EVENT_VAL_CHANGED), ::testing::SizeIs(1));
    EXPECT_THAT(calls_of("CB_DataSelect", EVENT_COMMIT), ::testing::SizeIs(1));
}

TEST_F(QtPanels, RightClickReportsWithoutToggling) {
    QWidget* window = show_debug();
    auto* box = find<QCheckBox>(window, "PANELDEBUG_SCK");
    ASSERT_NE(box, nullptr);
    // A right click must report a press and a release to CB_Debug but leave the box unchecked and
    // its value at 0.
    QTest::mouseClick(box, Qt::RightButton, Qt::NoModifier, QPoint(6, 6));
    int value = -1;
    ASSERT_EQ(GetCtrlVal(debug_, PANELDEBUG_SCK, &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(box->isChecked());
    EXPECT_THAT(events(calls_of("CB_Debug")), ElementsAre(EVENT_RIGHT_CLICK, EVENT_RIGHT_CLICK_UP));

    calls().clear();
    // A left click on the same spot does toggle the box: the value becomes 1 and CB_Debug gets one
    // commit.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
    ASSERT_EQ(GetCtrlVal(debug_, PANELDEBUG_SCK, &value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(box->isChecked());
    EXPECT_THAT(calls_of("CB_Debug", EVENT_COMMIT), ::testing::SizeIs(1));
}

TEST_F(QtPanels, ValuesFromCodeShowOnTheWidgets) {
    // -1 shows as "FFFFFFFF", the hex form of its 32-bit two's-complement bits.
    ASSERT_EQ(SetCtrlVal(debug_, PANELDEBUG_USB_HANDLE_A, -1), 0);
    ASSERT_EQ(SetCtrlVal(debug_, PANELDEBUG_DEBUG_MESSAGES, "first\n"), 0);
    // The second message is appended to the log rather than replacing it, giving
    // "first\nsecond\n".
    ASSERT_EQ(SetCtrlVal(debug_, PANELDEBUG_DEBUG_MESSAGES, "second\n"), 0);
    ASSERT_EQ(SetCtrlVal(main_, PANELMAIN_USB_ALIVE, 1), 0);
    ASSERT_EQ(SetCtrlAttribute(main_, PANELMAIN_T_PLEASE_WAIT, ATTR_VISIBLE, 0), 0);
    ASSERT_EQ(SetPanelAttribute(main_, ATTR_TITLE, "PRBS Generator VELD_5170-EV         TORVELIK"),
              0);
    QWidget* debug = veld::rte::qt_panel_window(debug_);
    EXPECT_EQ(find<QLineEdit>(debug, "PANELDEBUG_USB_HANDLE_A")->text(), "FFFFFFFF");
    auto* log = debug->findChild<QWidget*>("PANELDEBUG_DEBUG_MESSAGES");
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->property("plainText").toString(), "first\nsecond\n");
    EXPECT_TRUE(find(main_window_, "PANELMAIN_USB_ALIVE")->property("lit").toBool());
    EXPECT_TRUE(find(main_window_, "PANELMAIN_T_PLEASE_WAIT")->isHidden());
    EXPECT_EQ(main_window_->windowTitle(), "PRBS Generator VELD_5170-EV         TORVELIK");
    // Values set from code must not raise any operator callbacks.
    EXPECT_TRUE(operator_calls().empty());
}

TEST_F(QtPanels, CloseBoxRunsTheCloseControlAndTheLoopQuits) {
    // The close control's handler quits the loop, so RunUserInterface returns 0 instead of
    // blocking.
    rte_test::on("file_exit1", [](const rte_test::Call&) { ASSERT_EQ(QuitUserInterface(0), 0); });
    // The zero-delay timer queues the close until RunUserInterface has started its event loop.
    QTimer::singleShot(0, main_window_, [this] { main_window_->close(); });
    EXPECT_EQ(RunUserInterface(), 0);
    EXPECT_THAT(events(calls_of("file_exit1")), ElementsAre(EVENT_COMMIT));
    EXPECT_TRUE(main_window_->isVisible());  // only the exit sequence ends the program
}

}  // namespace
}  // namespace gui_test
