// The Qt view: the debug log's text, its bound, and a line replaced in place.
#include "tests/gui/gui_support.h"

namespace gui_test {
namespace {

using rte_test::calls;
using rte_test::calls_of;
using ::testing::ElementsAre;

// The log: the operator selects and copies its text, and from its context menu copies all of
// it or saves it to a file.
TEST_F(QtPanels, LogTextCanBeSelectedCopiedAndSaved) {
    auto* log = find<QPlainTextEdit>(show_debug(), "PANELDEBUG_DEBUG_MESSAGES");
    ASSERT_NE(log, nullptr);
    ASSERT_EQ(SetCtrlVal(debug_, PANELDEBUG_DEBUG_MESSAGES, "Start Time: 05:09:09\n"), 0);
    ASSERT_EQ(SetCtrlVal(debug_, PANELDEBUG_DEBUG_MESSAGES, "One minute please...0 errors\n"), 0);
    const QString all = "Start Time: 05:09:09\nOne minute please...0 errors\n";
    EXPECT_TRUE(log->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(log->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    log->selectAll();
    log->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), all);

    // From the mouse (on the text) and from the keyboard's menu key (on the box).
    const QPoint at(10, 10);
    for (const auto& [reason, receiver] :
         {std::pair{QContextMenuEvent::Mouse, log->viewport()},
          std::pair{QContextMenuEvent::Keyboard, static_cast<QWidget*>(log)}}) {
        SCOPED_TRACE(reason == QContextMenuEvent::Mouse ? "mouse" : "keyboard");
        QGuiApplication::clipboard()->clear();
        QStringList offered;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr) << "no context menu";
            for (QAction* a : menu->actions())
                offered << a->objectName();
            auto* copy_all = menu->findChild<QAction*>("copy_all");
            ASSERT_NE(copy_all, nullptr);
            copy_all->trigger();
            menu->close();
        });
        QContextMenuEvent ask(reason, at, receiver->mapToGlobal(at));
        QApplication::sendEvent(receiver, &ask);
        EXPECT_TRUE(offered.contains("save_as"));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), all);
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("messages.txt");
    QString why;
    ASSERT_TRUE(veld::rte::save_text_file(path, log->toPlainText(), &why)) << why.toStdString();
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), all);
    EXPECT_FALSE(veld::rte::save_text_file(dir.filePath("no/such/folder/m.txt"), all, &why));
    EXPECT_FALSE(why.isEmpty());
}

// Past its bound the log drops its oldest lines in the window as in the model, one append at
// a time, and the window shows exactly what GetCtrlVal reads, also after the model has cut the
// dropped text off its store several times. A line of text outside the BMP counts two UTF-16
// units in the window and four bytes in the model.
TEST_F(QtPanels, LogPastItsBoundShowsWhatTheModelKeeps) {
    auto* log =
        find<QPlainTextEdit>(veld::rte::qt_panel_window(debug_), "PANELDEBUG_DEBUG_MESSAGES");
    ASSERT_NE(log, nullptr);
    ASSERT_GT(
        rte_test::fill_log_past_its_bound(debug_, std::string(120, 'w') + "\xF0\x9F\x94\x8C", 6000),
        0);
    EXPECT_EQ(log->toPlainText().toStdString(), rte_test::log_text(debug_));
}

// A line written again in place (the loopback test's progress) shows in the window as in the
// model: the last line, a line in the middle, and a longer line that pushes the oldest out.
TEST_F(QtPanels, LogLineReplacedInPlaceShowsWhatTheModelKeeps) {
    auto* log =
        find<QPlainTextEdit>(veld::rte::qt_panel_window(debug_), "PANELDEBUG_DEBUG_MESSAGES");
    ASSERT_NE(log, nullptr);
    const std::string line = std::string(120, 'w') + "\n";
    ASSERT_GT(rte_test::fill_log_past_its_bound(debug_, line.substr(0, 120), 10), 0);
    // Past its bound the log dropped a little more than it had to: filled up again to near it.
    const std::size_t room = veld::rte::kMaxTextBoxLength - rte_test::log_text(debug_).size();
    for (std::size_t added = 0; added + 2000 < room; added += line.size())
        ASSERT_EQ(SetCtrlVal(debug_, PANELDEBUG_DEBUG_MESSAGES, line.c_str()), 0);
    ASSERT_EQ(SetCtrlVal(debug_, PANELDEBUG_DEBUG_MESSAGES, "One minute please..."), 0);
    int lines = 0;
    ASSERT_EQ(GetNumTextBoxLines(debug_, PANELDEBUG_DEBUG_MESSAGES, &lines), 0);
    // Long enough to take the log past its bound.
    const std::string long_line(
        veld::rte::kMaxTextBoxLength - rte_test::log_text(debug_).size() + 1000, 'p');
    const struct {
        int index;
        std::string text;
    } writes[] = {
        {lines - 1, "One minute please... 333 of 10000 rounds"},
        {lines - 1, "One minute please... 666 of 10000 rounds \xF0\x9F\x94\x8C"},
        {lines / 2, "middle"},
        {0, ""},
        {lines - 1, long_line},  // past the bound: the oldest lines go
        {1, "after the cut"},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.index);
        ASSERT_EQ(ReplaceTextBoxLine(debug_, PANELDEBUG_DEBUG_MESSAGES, w.index, w.text.c_str()),
                  0);
        ASSERT_EQ(log->toPlainText().toStdString(), rte_test::log_text(debug_));
    }
    const std::string text = rte_test::log_text(debug_);
    EXPECT_EQ(text.substr(text.size() - long_line.size()), long_line);
    EXPECT_LE(text.size(), veld::rte::kMaxTextBoxLength);
    int after = 0;
    ASSERT_EQ(GetNumTextBoxLines(debug_, PANELDEBUG_DEBUG_MESSAGES, &after), 0);
    EXPECT_LT(after, lines) << "the long line pushed the oldest out";
}

}  // namespace
}  // namespace gui_test
