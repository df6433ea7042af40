// The Qt view under the offscreen platform: the real widgets against the resource, keys,
// wheel, close boxes, and painting while a callback waits.
#include <gmock/gmock.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/clock/clock.h"
#include "platform/rte/locate.h"
#include "platform/rte/qt/control_widgets.h"
#include "platform/rte/qt/log_box.h"
#include "platform/rte/qt/qt_view.h"
#include "platform/rte/qt/text_fit.h"
#include "platform/rte/resource.h"
#include "platform/rte/rte.h"
#include "platform/rte/signals.h"
#include "platform/rte/state.h"
#include "tests/gui/qt_panels.h"
#include "tests/rte/main_panels.h"
#include "tests/rte/stub_callbacks.h"
#include "ui/core/link_indicator.h"
#include "ui/core/panel_handles.h"
#include "ui/main_uir.h"

namespace {

using rte_test::calls;
using rte_test::calls_of;
using ::testing::ElementsAre;

class QtPanels : public rte_test::QtPanelsFixture {
  protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ASSERT_NO_FATAL_FAILURE(load_panels());
        main_window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main_window_));
    }
};

/// The event codes of @p cs, leaving out focus changes: the window system moves the focus
/// on its own as windows open and activate.
std::vector<int> events(const std::vector<rte_test::Call>& cs) {
    std::vector<int> out;
    for (const rte_test::Call& c : cs)
        if (c.event != EVENT_GOT_FOCUS && c.event != EVENT_LOST_FOCUS)
            out.push_back(c.event);
    return out;
}

/// Every call except focus changes.
std::vector<rte_test::Call> operator_calls() {
    std::vector<rte_test::Call> out;
    for (const rte_test::Call& c : calls())
        if (c.event != EVENT_GOT_FOCUS && c.event != EVENT_LOST_FOCUS)
            out.push_back(c);
    return out;
}

QRect rect_of(const veld::rte::Rect& r) {
    return {r.left, r.top, r.width, r.height};
}

/// The text a widget shows as its own.
QString text_of(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* r = qobject_cast<QComboBox*>(w))
        return r->currentText();
    return {};
}

/// True when @p label shows its whole text: every line, wrapped as the label wraps, fits.
bool text_fits(const QLabel* label) {
    if (label == nullptr)
        return false;
    const QSize need =
        veld::rte::text_size(label->text(), label->font(), label->wordWrap(), label->width());
    return need.width() <= label->width() && need.height() <= label->height();
}

// Every panel and control as the resource file defines it, read from the real widgets.
TEST_F(QtPanels, WindowsAndWidgetsFollowTheResource) {
    veld::rte::Resource res;
    std::string error;
    ASSERT_EQ(veld::rte::read_resource_file(veld::rte::beside_executable("main.uir"), res, &error),
              0)
        << error;
    ASSERT_EQ(DisplayPanel(debug_), 0);
    ASSERT_EQ(DisplayPanel(help_), 0);
    const std::pair<int, int> panels[] = {
        {PANELMAIN, main_}, {PANELDEBUG, debug_}, {PANELHELP, help_}};
    for (const auto& [resource, handle] : panels) {
        const veld::rte::PanelDef* def = veld::rte::find_panel_def(res, resource);
        ASSERT_NE(def, nullptr);
        SCOPED_TRACE(def->constant);
        QWidget* window = veld::rte::qt_panel_window(handle);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_EQ(window->objectName().toStdString(), def->constant);
        EXPECT_EQ(window->windowTitle().toStdString(), def->title);
        QWidget* client = find(window, def->constant + "_CLIENT");
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(QRect(client->mapToGlobal(QPoint(0, 0)), client->size()), rect_of(def->rect));
        EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "the window must not resize";
        EXPECT_EQ(client->palette().color(QPalette::Window).rgb() & 0xFFFFFF,
                  static_cast<unsigned>(def->background));
        for (const veld::rte::ControlDef& c : def->controls) {
            const std::string name = def->constant + "_" + c.constant;
            SCOPED_TRACE(name);
            if (c.kind == veld::rte::ControlKind::Timer) {
                EXPECT_EQ(window->findChild<QWidget*>(QString::fromStdString(name)), nullptr);
                continue;
            }
            QWidget* w = find(window, name);
            if (w == nullptr)
                continue;
            if (c.kind == veld::rte::ControlKind::TextMessage) {
                // A text message keeps its place and shows its whole text.
                EXPECT_EQ(w->pos(), QPoint(c.rect.left, c.rect.top));
                EXPECT_GE(w->height(), c.rect.height);
                EXPECT_GE(w->width(), c.rect.width);
                EXPECT_TRUE(text_fits(qobject_cast<QLabel*>(w)));
            } else {
                EXPECT_EQ(w->geometry(), rect_of(c.rect));
            }
            EXPECT_EQ(w->toolTip().toStdString(), c.tooltip);
            EXPECT_TRUE(w->isEnabled());
            // The main panel's buttons below its visible area are loaded and enabled too.
            EXPECT_FALSE(w->isHidden());
            switch (c.kind) {
                case veld::rte::ControlKind::CommandButton:
                case veld::rte::ControlKind::ToggleButton:
                    EXPECT_EQ(text_of(w).toStdString(), c.text);
                    break;
                case veld::rte::ControlKind::TextMessage:
                case veld::rte::ControlKind::String:
                    EXPECT_EQ(text_of(w).toStdString(), c.text_value);
                    break;
                case veld::rte::ControlKind::Ring: {
                    auto* ring = qobject_cast<QComboBox*>(w);
                    ASSERT_NE(ring, nullptr);
                    ASSERT_EQ(ring->count(), static_cast<int>(c.items.size()));
                    for (int i = 0; i < ring->count(); ++i)
                        EXPECT_EQ(ring->itemText(i).toStdString(),
                                  c.items[static_cast<std::size_t>(i)].text);
                    EXPECT_EQ(ring->currentData().toInt(), c.int_value);
                    break;
                }
                case veld::rte::ControlKind::CheckBox: {
                    auto* box = qobject_cast<QCheckBox*>(w);
                    ASSERT_NE(box, nullptr);
                    EXPECT_EQ(box->isChecked(), c.int_value != 0);
                    break;
                }
                default:
                    break;
            }
            if (!c.label.empty()) {
                auto* label = find<QLabel>(window, name + "_LABEL");
                if (label == nullptr)
                    continue;
                EXPECT_EQ(label->text().toStdString(), c.label);
                if (c.label_rect.width > 0) {
                    EXPECT_EQ(label->geometry(), rect_of(c.label_rect));
                }
                if (c.label_place == veld::rte::LabelPlace::Right) {
                    EXPECT_GT(label->x(), w->geometry().right());
                }
            }
        }
    }
    auto* bar = find<QMenuBar>(main_window_, "MENUBAR");
    ASSERT_NE(bar, nullptr);
    QStringList titles;
    for (QAction* a : bar->actions())
        titles << a->text();
    // The titles with their Alt keys: Alt+F, Alt+H.
    EXPECT_EQ(titles, QStringList({"&File", "&Help"}));
    auto* exit = find<QAction>(main_window_, "MENUBAR_MENU_FILE_Exit");
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->text(), "Exit");
}

TEST_F(QtPanels, FunctionKeysCommitTheButtonsBelowTheVisibleArea) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(main_window_));
    auto* debug = find(main_window_, "PANELMAIN_DEBUG");
    ASSERT_NE(debug, nullptr);
    EXPECT_GE(debug->y(), main_window_->findChild<QWidget*>("PANELMAIN_CLIENT")->height());
    QTest::keyClick(main_window_, Qt::Key_F1);
    QTest::keyClick(main_window_, Qt::Key_F5);
    QTest::keyClick(main_window_, Qt::Key_F9);
    const std::vector<rte_test::Call> seen = operator_calls();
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

    calls().clear();
    ring->setFocus();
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
    QTest::mouseClick(box, Qt::RightButton, Qt::NoModifier, QPoint(6, 6));
    int value = -1;
    ASSERT_EQ(GetCtrlVal(debug_, PANELDEBUG_SCK, &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(box->isChecked());
    EXPECT_THAT(events(calls_of("CB_Debug")), ElementsAre(EVENT_RIGHT_CLICK, EVENT_RIGHT_CLICK_UP));

    calls().clear();
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
    ASSERT_EQ(GetCtrlVal(debug_, PANELDEBUG_SCK, &value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(box->isChecked());
    EXPECT_THAT(calls_of("CB_Debug", EVENT_COMMIT), ::testing::SizeIs(1));
}

TEST_F(QtPanels, ValuesFromCodeShowOnTheWidgets) {
    ASSERT_EQ(SetCtrlVal(debug_, PANELDEBUG_USB_HANDLE_A, -1), 0);
    ASSERT_EQ(SetCtrlVal(debug_, PANELDEBUG_DEBUG_MESSAGES, "first\n"), 0);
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
    EXPECT_TRUE(operator_calls().empty());
}

// A title suffix (the training copy's " (virtual board)") ends every panel's title, those
// shown already and those the program sets afterwards; message boxes keep theirs.
TEST_F(QtPanels, TitleSuffixEndsEveryPanelsTitle) {
    const char* suffix = " (virtual board)";
    veld::rte::SetWindowTitleSuffix(suffix);
    ASSERT_EQ(DisplayPanel(help_), 0);
    for (const int panel : {main_, debug_, help_}) {
        QWidget* window = veld::rte::qt_panel_window(panel);
        SCOPED_TRACE(window->objectName().toStdString());
        char title[256] = {};
        ASSERT_EQ(GetPanelAttribute(panel, ATTR_TITLE, title, sizeof title), 0);
        EXPECT_EQ(window->windowTitle(), QString(title) + suffix);
    }
    ASSERT_EQ(SetPanelAttribute(main_, ATTR_TITLE, "PRBS Generator VELD_5170-EV         TORVELIK"),
              0);
    EXPECT_EQ(main_window_->windowTitle(),
              "PRBS Generator VELD_5170-EV         TORVELIK (virtual board)");
    char title[256] = {};
    ASSERT_EQ(GetPanelAttribute(main_, ATTR_TITLE, title, sizeof title), 0);
    EXPECT_STREQ(title, "PRBS Generator VELD_5170-EV         TORVELIK") << "the program's own";
    QString box_title;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        box_title = box->windowTitle();
        static_cast<QMessageBox*>(box)->accept();
    });
    EXPECT_EQ(MessagePopup("Restore Error", "Unable to find Restore File"), 0);
    EXPECT_EQ(box_title, "Restore Error");
    veld::rte::SetWindowTitleSuffix("");
    EXPECT_EQ(main_window_->windowTitle(), "PRBS Generator VELD_5170-EV         TORVELIK");
}

// Texts that run wider in this desktop's font than in the resource's stay inside the frame
// they sit in and the panel, and grow over no other control: they wrap or take a smaller font
// ("Will Need" / "Reset" in the debug panel's generator frame).
TEST_F(QtPanels, TextsStayInsideTheirFramesAndClearOfOtherControls) {
    veld::rte::Resource res;
    std::string error;
    ASSERT_EQ(veld::rte::read_resource_file(veld::rte::beside_executable("main.uir"), res, &error),
              0)
        << error;
    ASSERT_EQ(SetCtrlVal(help_, PANELHELP_TEXTMSG_VER, "Version 1.0.0"), 0);
    ASSERT_EQ(SetCtrlVal(main_, PANELMAIN_VER, "V 1.0.0"), 0);
    for (const auto& [resource, handle] :
         {std::pair{PANELMAIN, main_}, std::pair{PANELDEBUG, debug_},
          std::pair{PANELHELP, help_}}) {
        const veld::rte::PanelDef* def = veld::rte::find_panel_def(res, resource);
        ASSERT_NE(def, nullptr);
        QWidget* window = veld::rte::qt_panel_window(handle);
        const QRect visible(0, 0, def->rect.width, def->rect.height);
        std::vector<QRect> frames;
        std::vector<std::pair<std::string, QRect>> others;  // every control and label
        for (const veld::rte::ControlDef& c : def->controls) {
            const std::string name = def->constant + "_" + c.constant;
            if (c.kind == veld::rte::ControlKind::Decoration)
                frames.push_back(rect_of(c.rect).adjusted(1, 1, -1, -1));
            else if (auto* w = window->findChild<QWidget*>(QString::fromStdString(name)))
                others.emplace_back(name, w->geometry());
            if (auto* l = window->findChild<QLabel*>(QString::fromStdString(name + "_LABEL")))
                others.emplace_back(name + "_LABEL", l->geometry());
        }
        for (const veld::rte::ControlDef& c : def->controls) {
            if (c.kind != veld::rte::ControlKind::TextMessage)
                continue;
            const std::string name = def->constant + "_" + c.constant;
            SCOPED_TRACE(name);
            auto* label = find<QLabel>(window, name);
            ASSERT_NE(label, nullptr);
            const QRect at = label->geometry();
            EXPECT_TRUE(text_fits(label)) << "the text is cut";
            if (visible.contains(at.topLeft())) {
                EXPECT_TRUE(visible.contains(at)) << "runs past the panel's edge";
            }
            for (const QRect& f : frames) {
                if (f.contains(at.topLeft())) {
                    EXPECT_TRUE(f.contains(at)) << "crosses its frame";
                }
            }
            // Where the resource itself puts two controls together, that overlap stays.
            const QRegion grown = QRegion(at).subtracted(QRegion(rect_of(c.rect)));
            for (const auto& [other, r] : others) {
                if (other != name) {
                    EXPECT_FALSE(grown.intersects(r)) << "grows over " << other;
                }
            }
        }
    }
}

// A control's label shows its whole text and runs into no other control, label or text, in
// whatever font the desktop has ("SN" ran into the text before it, "Handle" and "Uptime" into
// their fields, where DejaVu Sans stood in for the font the panels were laid out for).
TEST_F(QtPanels, LabelsShowTheirWholeTextClearOfOtherControls) {
    // Run with one font only (tests/gui/CMakeLists.txt): it must be the one in use.
    if (const char* only = std::getenv("VELD_EXPECT_FONT")) {
        ASSERT_EQ(QFontInfo(veld::rte::resource_font("NIDialog")).family().toStdString(), only);
    }
    veld::rte::Resource res;
    std::string error;
    ASSERT_EQ(veld::rte::read_resource_file(veld::rte::beside_executable("main.uir"), res, &error),
              0)
        << error;
    ASSERT_EQ(SetCtrlVal(main_, PANELMAIN_VER, "V 1.0.0"), 0);
    for (const auto& [resource, handle] :
         {std::pair{PANELMAIN, main_}, std::pair{PANELDEBUG, debug_},
          std::pair{PANELHELP, help_}}) {
        const veld::rte::PanelDef* def = veld::rte::find_panel_def(res, resource);
        ASSERT_NE(def, nullptr);
        QWidget* window = veld::rte::qt_panel_window(handle);
        std::vector<std::pair<std::string, QRect>> others;  // every control and label, not frames
        for (const veld::rte::ControlDef& c : def->controls) {
            const std::string name = def->constant + "_" + c.constant;
            auto* w = window->findChild<QWidget*>(QString::fromStdString(name));
            if (w != nullptr && c.kind != veld::rte::ControlKind::Decoration)
                others.emplace_back(name, w->geometry());
            if (auto* l = window->findChild<QLabel*>(QString::fromStdString(name + "_LABEL")))
                others.emplace_back(name + "_LABEL", l->geometry());
        }
        for (const veld::rte::ControlDef& c : def->controls) {
            const std::string name = def->constant + "_" + c.constant;
            auto* label = window->findChild<QLabel*>(QString::fromStdString(name + "_LABEL"));
            if (label == nullptr)
                continue;
            SCOPED_TRACE(name + "_LABEL \"" + label->text().toStdString() + "\" in " +
                         QFontInfo(label->font()).family().toStdString());
            EXPECT_TRUE(text_fits(label)) << "the text is cut";
            const QRect at = label->geometry();
            // The text as drawn: a label may be wider than its text.
            const QRect drawn(at.topLeft(), veld::rte::text_size(label->text(), label->font(),
                                                                 label->wordWrap(), at.width()));
            for (const auto& [other, r] : others) {
                if (other != name + "_LABEL") {
                    EXPECT_FALSE(drawn.intersects(r)) << "runs into " << other;
                }
            }
        }
    }
}

// Tooltips and message boxes speak in the dialog font; "FtBus" is a label in the dialog font
// beside the bus value's fixed-pitch digits.
TEST_F(QtPanels, DialogFontForTooltipsAndLabelsFixedPitchOnlyForTheBusValue) {
    const QString dialog = QFontInfo(veld::rte::resource_font("NIDialog")).family();
    EXPECT_EQ(QFontInfo(QToolTip::font()).family(), dialog);
    QWidget* debug = veld::rte::qt_panel_window(debug_);
    auto* bus = find<QLineEdit>(debug, "PANELDEBUG_FTBUS");
    auto* bus_label = find<QLabel>(debug, "PANELDEBUG_FTBUS_LABEL");
    ASSERT_NE(bus, nullptr);
    ASSERT_NE(bus_label, nullptr);
    EXPECT_TRUE(QFontInfo(bus->font()).fixedPitch());
    EXPECT_EQ(QFontInfo(bus_label->font()).family(), dialog);
}

// The USB LED's reason reads at a glance: no line of its tooltip wider than about 450 pixels
// in the tooltips' font (one line of the longest reason took about 990).
TEST_F(QtPanels, TheLedTooltipStaysNarrow) {
    g_panels.main = main_;
    show_link_not_good(
        "The VELD_5170-EV board is attached, but this user may not open its USB device. Install "
        "the udev rule res/udev/70-veld5170.rules (see res/udev/README.md), then unplug the "
        "board and plug it in again.");
    auto* led = find<QWidget>(main_window_, "PANELMAIN_USB_ALIVE");
    ASSERT_NE(led, nullptr);
    const QStringList lines = led->toolTip().split('\n');
    EXPECT_GT(lines.size(), 3);
    const QFontMetrics metrics(QToolTip::font());
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), 450) << line.toStdString();
}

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

TEST_F(QtPanels, CloseBoxRunsTheCloseControlAndTheLoopQuits) {
    rte_test::on("file_exit1", [](const rte_test::Call&) { ASSERT_EQ(QuitUserInterface(0), 0); });
    QTimer::singleShot(0, main_window_, [this] { main_window_->close(); });
    EXPECT_EQ(RunUserInterface(), 0);
    EXPECT_THAT(events(calls_of("file_exit1")), ElementsAre(EVENT_COMMIT));
    EXPECT_TRUE(main_window_->isVisible());  // only the exit sequence ends the program
}

}  // namespace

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
