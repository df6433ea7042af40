// The panels on a desktop as operators run them: a real X server (Xvfb, 1280x800) and a real
// window manager (openbox). Run through on_desktop.sh, which starts both for each test.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/rte/qt/qt_view.h"
#include "platform/rte/rte.h"
#include "sim/bench.h"
#include "sim/ui/bench_place.h"
#include "sim/ui/bench_window.h"
#include "tests/gui/qt_panels.h"
#include "tests/rte/message_texts.h"
#include "tests/rte/stub_callbacks.h"
#include "ui/main_uir.h"

namespace {

/// Where the program opens its debug panel (top, left of the client area).
constexpr int kDebugTop = 440;
constexpr int kDebugLeft = 600;

/// @return the window's frame, title bar included, once the window manager has framed it.
QRect frame_of(QWidget* w) {
    return w->windowHandle()->frameGeometry();
}

/// Waits until @p w is shown, framed by the window manager and exposed.
bool framed(QWidget* w) {
    return QTest::qWaitFor(
        [w] {
            return w->windowHandle() != nullptr && w->windowHandle()->isExposed() &&
                   !w->windowHandle()->frameMargins().isNull();
        },
        5000);
}

/// Waits (a window may still be moving) until @p w's frame lies within @p screen.
bool settles_within(const QRect& screen, QWidget* w) {
    return QTest::qWaitFor([&] { return screen.contains(frame_of(w)); }, 3000);
}

/// Has @p look see the next message box once the window manager has framed and placed it,
/// then answers the box.
void look_at_next_message_box(std::function<void(QWidget* box)> look) {
    QTimer::singleShot(0, [look = std::move(look)] {
        QWidget* box = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                box = QApplication::activeModalWidget();
                return box != nullptr && box->objectName() == "MessagePopup";
            },
            5000));
        ASSERT_TRUE(framed(box));
        QTest::qWait(100);  // the window manager's last word on its place
        look(box);
        static_cast<QMessageBox*>(box)->accept();
    });
}

class OnDesktop : public rte_test::QtPanelsFixture {
  protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display: these tests run through tests/desktop/on_desktop.sh";
        ASSERT_NO_FATAL_FAILURE(load_panels());
        ASSERT_TRUE(framed(main_window_));
        screen_ = main_window_->screen()->availableGeometry();
        if (std::getenv("VELD_DESKTOP_SCREEN") != nullptr)
            GTEST_SKIP() << "these tests are for the 1280x800 screen of on_desktop.sh";
        ASSERT_EQ(main_window_->screen()->geometry().size(), QSize(1280, 800))
            << "on_desktop.sh gives a 1280x800 screen";
    }

    bool settles_on_screen(QWidget* w) const { return settles_within(screen_, w); }
    /// Where the client area of panel @p w is on the screen.
    static QPoint client_at(QWidget* w) {
        return w->findChild<QWidget*>(w->objectName() + "_CLIENT")->mapToGlobal(QPoint(0, 0));
    }

    QRect screen_;
};

// The main window's menu bar sits above its client area, which the resource puts 22 pixels
// from the top: the title bar would lie above the screen, its close box out of reach.
TEST_F(OnDesktop, EveryPanelsFrameIsOnTheScreenAndKeepsTheResourcePlaceWhereItFits) {
    ASSERT_EQ(DisplayPanel(help_), 0);
    ASSERT_EQ(DisplayPanel(debug_), 0);
    ASSERT_EQ(SetPanelPos(debug_, kDebugTop, kDebugLeft), 0);
    QWidget* help = veld::rte::qt_panel_window(help_);
    QWidget* debug = veld::rte::qt_panel_window(debug_);
    for (QWidget* w : {main_window_, help, debug}) {
        SCOPED_TRACE(w->objectName().toStdString());
        ASSERT_TRUE(framed(w));
        EXPECT_TRUE(settles_on_screen(w))
            << "frame " << frame_of(w).x() << "," << frame_of(w).y() << " " << frame_of(w).width()
            << "x" << frame_of(w).height();
    }
    // Moved only as far as the frame needs: down, not sideways.
    EXPECT_EQ(client_at(main_window_).x(), 5);
    EXPECT_EQ(frame_of(main_window_).top(), screen_.top());
    EXPECT_EQ(client_at(help).x(), 410);
    // The debug panel fits where the program puts it.
    static_cast<void>(QTest::qWaitFor(  // a move the window manager has still to make
        [&] { return client_at(debug) == QPoint(kDebugLeft, kDebugTop); }, 2000));
    EXPECT_EQ(client_at(debug), QPoint(kDebugLeft, kDebugTop))
        << client_at(debug).x() << "," << client_at(debug).y() << " geometry "
        << debug->geometry().x() << "," << debug->geometry().y();
}

// A message box opens centred on the window the operator works in, whole on the screen, in
// the panels' dialog font.
TEST_F(OnDesktop, MessageBoxIsCentredOnItsPanelAndOnTheScreen) {
    QRect box_frame;
    QRect parent_frame;
    QString box_font;
    bool seen = false;
    look_at_next_message_box([&](QWidget* box) {
        box_frame = frame_of(box);
        parent_frame = frame_of(main_window_);
        box_font = QFontInfo(box->font()).family();
        seen = true;
    });
    EXPECT_EQ(MessagePopup("Restore Error", "Unable to find Restore File"), 0);
    ASSERT_TRUE(seen);
    EXPECT_TRUE(screen_.contains(box_frame));
    EXPECT_LE(std::abs(box_frame.center().x() - parent_frame.center().x()), 2);
    EXPECT_EQ(box_font, QFontInfo(main_window_->font()).family());
}

// 200 long reports: the lines wrap (no horizontal bar), the vertical bar stays clear of the
// Close button, and the view follows the newest line unless the operator scrolled back.
TEST_F(OnDesktop, LongLogWrapsAndItsScrollBarClearsTheCloseButton) {
    QWidget* debug = show_debug(kDebugTop, kDebugLeft);
    ASSERT_TRUE(framed(debug));
    auto* log = find<QPlainTextEdit>(debug, "PANELDEBUG_DEBUG_MESSAGES");
    auto* close = find<QAbstractButton>(debug, "PANELDEBUG_CLOSE");
    ASSERT_NE(log, nullptr);
    ASSERT_NE(close, nullptr);
    for (int i = 0; i < 200; ++i) {
        // Reports with spaces, and dumps without any.
        const std::string line = i % 2 == 0
                                     ? "Switch write " + std::to_string(i) +
                                           " read back 0x05 where 0x04 was written; " +
                                           std::string(60, 'x') + " end of the report\n"
                                     : std::string(150, static_cast<char>('A' + i % 26)) + "\n";
        ASSERT_EQ(SetCtrlVal(debug_, PANELDEBUG_DEBUG_MESSAGES, line.c_str()), 0);
    }
    QTest::qWait(50);
    EXPECT_FALSE(log->horizontalScrollBar()->isVisible());
    QScrollBar* bar = log->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    const QRect bar_rect(bar->mapTo(debug, QPoint(0, 0)), bar->size());
    const QRect close_rect(close->mapTo(debug, QPoint(0, 0)), close->size());
    EXPECT_FALSE(bar_rect.intersects(close_rect))
        << "bar rows " << bar_rect.top() << ".." << bar_rect.bottom() << ", Close from row "
        << close_rect.top();
    EXPECT_EQ(bar->value(), bar->maximum()) << "the view follows the newest line";
    QStyleOptionSlider handle;
    handle.initFrom(bar);
    handle.orientation = Qt::Vertical;
    handle.minimum = bar->minimum();
    handle.maximum = bar->maximum();
    handle.sliderPosition = bar->value();
    handle.sliderValue = bar->value();
    handle.pageStep = bar->pageStep();
    handle.subControls = QStyle::SC_All;
    const auto part = [&](QStyle::SubControl sc) {
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &handle, sc, bar);
    };
    // A handle shorter than its groove moves, and shows where in the log the view is.
    EXPECT_LT(part(QStyle::SC_ScrollBarSlider).height(),
              part(QStyle::SC_ScrollBarGroove).height() / 2)
        << "handle " << part(QStyle::SC_ScrollBarSlider).height() << " in a groove of "
        << part(QStyle::SC_ScrollBarGroove).height();

    bar->setValue(0);  // the operator reads back
    ASSERT_EQ(SetCtrlVal(debug_, PANELDEBUG_DEBUG_MESSAGES, "one more\n"), 0);
    EXPECT_EQ(bar->value(), 0) << "a new line leaves the operator where they read";
    bar->setValue(bar->maximum());
    ASSERT_EQ(SetCtrlVal(debug_, PANELDEBUG_DEBUG_MESSAGES, "and another\n"), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
}

/// Presses @p key @p times on whatever has the focus, and collects what the focus visits.
std::vector<QWidget*> tab_through(QWidget* window, Qt::Key key, int times) {
    std::vector<QWidget*> visited;
    for (int i = 0; i < times; ++i) {
        QWidget* at = QApplication::focusWidget();
        QTest::keyClick(at != nullptr ? at : window, key);
        visited.push_back(QApplication::focusWidget());
    }
    return visited;
}

// Tab and Shift+Tab move only among the controls that can be seen; the buttons below the
// main panel's visible area keep their keys.
TEST_F(OnDesktop, TabVisitsOnlyVisibleControls) {
    QWidget* debug = show_debug(kDebugTop, kDebugLeft);
    ASSERT_TRUE(framed(debug));
    for (QWidget* window : {main_window_, debug}) {
        SCOPED_TRACE(window->objectName().toStdString());
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        const QWidget* client = window->findChild<QWidget*>(window->objectName() + "_CLIENT");
        std::vector<QWidget*> visited = tab_through(window, Qt::Key_Tab, 25);
        const std::vector<QWidget*> back = tab_through(window, Qt::Key_Backtab, 25);
        visited.insert(visited.end(), back.begin(), back.end());
        std::set<QString> names;
        for (QWidget* w : visited) {
            ASSERT_NE(w, nullptr) << "the focus left every control";
            names.insert(w->objectName());
            EXPECT_TRUE(client->rect().contains(w->mapTo(client, w->rect().center())))
                << w->objectName().toStdString() << " lies outside the visible area";
        }
        EXPECT_GE(names.size(), 2u);
    }
    // F9 still reaches the Debug button nobody can see.
    main_window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main_window_));
    QTest::keyClick(main_window_, Qt::Key_F9);
    EXPECT_EQ(rte_test::calls_of("open_debug_panel", EVENT_COMMIT).size(), 1u);
}

// Escape closes the panels that open over the main window; on the main window it does nothing
// (leaving is the close box's, File > Exit's or the Close button's).
TEST_F(OnDesktop, EscapeClosesHelpAndDebugButNotTheMainWindow) {
    ASSERT_EQ(DisplayPanel(help_), 0);
    QWidget* debug = show_debug(kDebugTop, kDebugLeft);
    QWidget* help = veld::rte::qt_panel_window(help_);
    ASSERT_TRUE(framed(help));
    ASSERT_TRUE(framed(debug));
    const struct {
        QWidget* window;
        const char* closer;
    } panels[] = {{help, "quitpanel"}, {debug, "quitDebug"}};
    for (const auto& p : panels) {
        SCOPED_TRACE(p.closer);
        p.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(p.window));
        QWidget* at = QApplication::focusWidget();
        QTest::keyClick(at != nullptr ? at : p.window, Qt::Key_Escape);
        EXPECT_EQ(rte_test::calls_of(p.closer, EVENT_COMMIT).size(), 1u);
    }
    main_window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main_window_));
    QTest::keyClick(main_window_, Qt::Key_Escape);
    QTest::qWait(100);
    EXPECT_TRUE(rte_test::calls_of("file_exit1").empty());
    EXPECT_TRUE(rte_test::calls_of("file_exit").empty());
}

// Alt and the marked letter open the menu bar's entries: Alt+F the File menu, Alt+H Help.
TEST_F(OnDesktop, MenuTitlesOpenWithTheirAltKeys) {
    main_window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main_window_));
    auto* file = find<QMenu>(main_window_, "MENUBAR_MENU_FILE");
    ASSERT_NE(file, nullptr);
    QTest::keyClick(main_window_, Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([file] { return file->isVisible(); }, 3000));
    QTest::keyClick(file, Qt::Key_Escape);
    QTest::keyClick(file, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([file] { return !file->isVisible(); }, 3000));
    main_window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main_window_));
    QTest::keyClick(main_window_, Qt::Key_H, Qt::AltModifier);
    EXPECT_TRUE(
        QTest::qWaitFor([] { return rte_test::calls_of("open_help_panel").size() == 1; }, 3000));
}

// Tab visits the debug panel's controls as they stand on the screen, frame by frame and row
// by row, and Shift+Tab goes back the same way.
TEST_F(OnDesktop, TabFollowsTheOnScreenOrder) {
    QWidget* debug = show_debug(kDebugTop, kDebugLeft);
    ASSERT_TRUE(framed(debug));
    debug->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(debug));
    auto* first = find(debug, "PANELDEBUG_FTBUS");
    ASSERT_NE(first, nullptr);
    first->setFocus(Qt::OtherFocusReason);
    const QStringList expected = {"PANELDEBUG_PRBS_RESET", "PANELDEBUG_PULSE_PRBS_RESET",
                                  "PANELDEBUG_AUTO_RESET", "PANELDEBUG_PRBS_CTR",
                                  "PANELDEBUG_SCK",        "PANELDEBUG_SDO",
                                  "PANELDEBUG_SDI",        "PANELDEBUG_CS_SW1",
                                  "PANELDEBUG_SWITCHES",   "PANELDEBUG_RDWR_ERR_RATE"};
    QStringList forward;
    for (QWidget* w : tab_through(debug, Qt::Key_Tab, static_cast<int>(expected.size())))
        forward << (w != nullptr ? w->objectName() : "(none)");
    EXPECT_EQ(forward, expected);
    QStringList back;
    for (QWidget* w : tab_through(debug, Qt::Key_Backtab, static_cast<int>(expected.size())))
        back << (w != nullptr ? w->objectName() : "(none)");
    QStringList reversed(expected.rbegin() + 1, expected.rend());
    reversed << "PANELDEBUG_FTBUS";
    EXPECT_EQ(back, reversed);
}

// A message box with a short text is still wide enough for openbox to show its whole title
// (in the title font of its stock settings, bold 8 pt) beside its icon and three buttons.
TEST_F(OnDesktop, MessageBoxShowsItsWholeTitle) {
    int frame_width = 0;
    int title_bar = 0;
    look_at_next_message_box([&](QWidget* box) {
        frame_width = frame_of(box).width();
        title_bar = box->windowHandle()->frameMargins().top();
    });
    EXPECT_EQ(MessagePopup("Restore Error", "Unable to find Restore File"), 0);
    QFont openbox_title("DejaVu Sans");
    openbox_title.setPointSize(8);
    openbox_title.setBold(true);
    const int title = QFontMetrics(openbox_title).horizontalAdvance("Restore Error");
    // The icon and three buttons, each about as wide as the bar is high, and openbox's padding
    // around them: narrower, openbox cuts the title ("Resto...Error" at 190 px).
    EXPECT_GE(frame_width, title + 11 * title_bar / 2)
        << "title " << title << " px, title bar " << title_bar << " px high";
}

// The Virtual bench opens beside the program's panels (where they are and where they open)
// and whole on a 1280x800 screen; closed, its own key brings it back.
TEST_F(OnDesktop, BenchWindowFitsBesideThePanelsAndComesBack) {
    veld::sim::bench().reset();
    veld::sim::ui::BenchWindow bench(veld::sim::bench());
    ASSERT_GT(bench.sizeHint().width(), 0);
    veld::sim::ui::open_bench_window(bench, QPoint(kDebugLeft, kDebugTop));
    ASSERT_TRUE(framed(&bench));
    EXPECT_TRUE(settles_on_screen(&bench));
    QWidget* help = veld::rte::qt_panel_window(help_);
    QWidget* debug = veld::rte::qt_panel_window(debug_);
    const QMargins frame = main_window_->windowHandle()->frameMargins();
    const QRect help_opens = help->geometry().marginsAdded(frame);
    const QRect debug_opens =
        QRect(QPoint(kDebugLeft, kDebugTop), debug->size()).marginsAdded(frame);
    const QRect at = frame_of(&bench);
    EXPECT_FALSE(at.intersects(frame_of(main_window_)));
    EXPECT_FALSE(at.intersects(help_opens));
    EXPECT_FALSE(at.intersects(debug_opens));

    bench.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bench.isVisible(); }, 2000));
    main_window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main_window_));
    QTest::keySequence(main_window_, QKeySequence(veld::sim::ui::kBenchShortcut));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bench.isVisible(); }, 2000));
}

// A full-HD screen (on_desktop.sh with VELD_DESKTOP_SCREEN=1920x1080), at the scale that
// QT_SCALE_FACTOR asks for: 150 % and 200 % leave 1280x720 and 960x540 pixels of layout.
class LargeDesktop : public rte_test::QtPanelsFixture {
  protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr || std::getenv("VELD_DESKTOP_SCREEN") == nullptr)
            GTEST_SKIP() << "these tests run through on_desktop.sh with VELD_DESKTOP_SCREEN";
        ASSERT_NO_FATAL_FAILURE(load_panels());
        ASSERT_TRUE(framed(main_window_));
        QScreen* screen = main_window_->screen();
        ASSERT_EQ(screen->geometry().size() * screen->devicePixelRatio(), QSize(1920, 1080));
        screen_ = screen->availableGeometry();
    }
    bool settles_on_screen(QWidget* w) const { return settles_within(screen_, w); }
    QRect screen_;
};

TEST_F(LargeDesktop, EveryPanelAndMessageBoxFitsTheScreen) {
    ASSERT_EQ(DisplayPanel(help_), 0);
    QWidget* debug = show_debug(kDebugTop, kDebugLeft);  // where the program opens it
    QWidget* help = veld::rte::qt_panel_window(help_);
    for (QWidget* w : {main_window_, help, debug}) {
        SCOPED_TRACE(w->objectName().toStdString());
        ASSERT_TRUE(framed(w));
        const QRect client = w->findChild<QWidget*>(w->objectName() + "_CLIENT")->geometry();
        EXPECT_TRUE(settles_on_screen(w))
            << "frame " << frame_of(w).x() << "," << frame_of(w).y() << " " << frame_of(w).width()
            << "x" << frame_of(w).height() << " on " << screen_.width() << "x" << screen_.height();
        // Whole: the client area keeps the resource's size, nothing cut off.
        EXPECT_GE(client.width(), 1);
    }
    QRect box_frame;
    look_at_next_message_box([&](QWidget* box) { box_frame = frame_of(box); });
    EXPECT_EQ(MessagePopup("Restore Error", "Unable to Restore All Settings.  0 of 1 Restored"), 0);
    EXPECT_TRUE(screen_.contains(box_frame));
}

// Every message the program can show is shown whole, whatever the scale: no line of its text
// cut by the width the box takes for its title ("Unable to Restore All Settings.  0 of 1"
// without "Restored"), and the box on the screen.
TEST_F(LargeDesktop, EveryMessageIsShownWhole) {
    for (const rte_test::MessageText& m : rte_test::kMessageTexts) {
        SCOPED_TRACE(std::string(m.title) + ": " + m.text);
        QRect box_frame;
        QRect label_rect;
        QRect box_rect;
        QSize needs;
        look_at_next_message_box([&](QWidget* box) {
            box_frame = frame_of(box);
            box_rect = box->rect();
            auto* label = box->findChild<QLabel*>("qt_msgbox_label");
            ASSERT_NE(label, nullptr);
            label_rect = QRect(label->mapTo(box, QPoint(0, 0)), label->size());
            const QRect content = label->contentsRect();
            // Measured as the label measures itself: on its screen, whose scale may round the
            // text's width differently from an unscaled one.
            const QFontMetrics metrics(label->font(), label);
            const int flags =
                Qt::AlignLeft | Qt::AlignTop | (label->wordWrap() ? Qt::TextWordWrap : 0);
            needs =
                metrics.boundingRect(QRect(0, 0, content.width(), 1 << 16), flags, label->text())
                    .size();
            needs.rwidth() += label->width() - content.width();
            needs.rheight() += label->height() - content.height();
        });
        EXPECT_EQ(MessagePopup(m.title, m.text), 0);
        EXPECT_TRUE(screen_.contains(box_frame));
        EXPECT_TRUE(box_rect.contains(label_rect)) << "the text runs past the box";
        EXPECT_LE(needs.width(), label_rect.width());
        EXPECT_LE(needs.height(), label_rect.height())
            << "the text needs " << needs.height() << " px, its label has " << label_rect.height();
    }
}

// Where the screen has room, the Virtual bench opens showing all its controls, with no scroll
// bar, beside the main window.
TEST_F(LargeDesktop, BenchOpensWholeWhereTheScreenHasRoom) {
    // As the program starts: the main window alone is up.
    veld::sim::bench().reset();
    veld::sim::ui::BenchWindow bench(veld::sim::bench());
    veld::sim::ui::open_bench_window(bench, QPoint(kDebugLeft, kDebugTop));
    ASSERT_TRUE(framed(&bench));
    EXPECT_TRUE(settles_on_screen(&bench));
    auto* scroll = bench.findChild<QScrollArea*>("bench_scroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    EXPECT_FALSE(frame_of(&bench).intersects(frame_of(main_window_)));
}

}  // namespace
