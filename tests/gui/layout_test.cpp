// The Qt view: panels and controls as the resource defines them, and texts that fit.
#include "tests/gui/gui_support.h"

namespace gui_test {
namespace {

using rte_test::calls;
using rte_test::calls_of;
using ::testing::ElementsAre;
// Every panel and control as the resource file defines it, read from the real widgets.
TEST_F(QtPanels, WindowsAndWidgetsFollowTheResource) {
    // A failed read stops the test and prints the reader's error text after the assertion.
    veld::rte::Resource res;
    std::string error;
    ASSERT_EQ(veld::rte::read_resource_file(veld::rte::beside_executable("main.uir"), res, &error),
              0)
        << error;
    // Debug and help are displayed here so that the wait for exposure below can succeed for all
    // three panels.
    ASSERT_EQ(DisplayPanel(debug_), 0);
    ASSERT_EQ(DisplayPanel(help_), 0);
    // Each pair ties a panel's resource constant to its handle: the definition is looked up by the
    // constant and the window by the handle.
    const std::pair<int, int> panels[] = {
        {PANELMAIN, main_}, {PANELDEBUG, debug_}, {PANELHELP, help_}};
    for (const auto& [resource, handle] : panels) {
        const veld::rte::PanelDef* def = veld::rte::find_panel_def(res, resource);
        ASSERT_NE(def, nullptr);
        SCOPED_TRACE(def->constant);
        QWidget* window = veld::rte::qt_panel_window(handle);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // The window is named by the panel constant, and its children by constant_CONTROL, which
        // is how find locates each control below.
        EXPECT_EQ(window->objectName().toStdString(), def->constant);
        EXPECT_EQ(window->windowTitle().toStdString(), def->title);
        QWidget* client = find(window, def->constant + "_CLIENT");
        ASSERT_NE(client, nullptr);
        // The client area, not the framed window, carries the resource rectangle: its origin
        // mapped to global coordinates, paired with its size, gives the on-screen rectangle
        // compared with the definition.
        EXPECT_EQ(QRect(client->mapToGlobal(QPoint(0, 0)), client->size()), rect_of(def->rect));
        // A window whose minimum size equals its maximum size cannot be resized.
        EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "the window must not resize";
        // Only the low 24 bits are compared, because QRgb keeps alpha in its top byte.
        EXPECT_EQ(client->palette().color(QPalette::Window).rgb() & 0xFFFFFF,
                  static_cast<unsigned>(def->background));
        for (const veld::rte::ControlDef& c : def->controls) {
            const std::string name = def->constant + "_" + c.constant;
            SCOPED_TRACE(name);
            if (c.kind == veld::rte::ControlKind::Timer) {
                // A timer has no widget, so a child carrying the timer's name fails the test.
                EXPECT_EQ(window->findChild<QWidget*>(QString::fromStdString(name)), nullptr);
                continue;
            }
            // find records a failure for a missing widget and returns null; continue lets the
            // remaining controls still be checked.
            QWidget* w = find(window, name);
            if (w == nullptr)
                continue;
            // A text message keeps an exact position but only a minimum size, while every other
            // control must match its resource rectangle exactly.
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
            // The value compared depends on the kind: buttons show their caption, text messages
            // and strings their text value, rings their item list and the data of the current
            // item, and check boxes their state; any other kind is checked only for geometry,
            // tooltip and state.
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
                    // The ring's int value is compared with the current item's data, not its
                    // index, so a ring's value is the item's value rather than its position.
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
            // A control with a label has a separate QLabel named with the _LABEL suffix; its
            // geometry is checked only when the resource gives the label a width.
            if (!c.label.empty()) {
                auto* label = find<QLabel>(window, name + "_LABEL");
                if (label == nullptr)
                    continue;
                EXPECT_EQ(label->text().toStdString(), c.label);
                if (c.label_rect.width > 0) {
                    EXPECT_EQ(label->geometry(), rect_of(c.label_rect));
                }
                if (c.label_place == veld::rte::LabelPlace::Right) {
                    // QRect::right() is left plus width minus one, so for a control at x 10 and 50
                    // wide, right() is 59 and a right-hand label must start at 60 or beyond.
                    EXPECT_GT(label->x(), w->geometry().right());
                }
            }
        }
    }
    // The menu bar's top-level entries must be exactly File then Help, in that order, and the File
    // menu's Exit item is found by its object name.
    auto* bar = find<QMenuBar>(main_window_, "MENUBAR");
    ASSERT_NE(bar, nullptr);
    QStringList titles;
    for (QAction* a : bar->actions())
        titles << a->text();
    EXPECT_EQ(titles, QStringList({"File", "Help"}));
    auto* exit = find<QAction>(main_window_, "MENUBAR_MENU_FILE_Exit");
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->text(), "Exit");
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
    // The version labels get their texts before the check, so their fit is measured with these
    // texts rather than the resource's.
    ASSERT_EQ(SetCtrlVal(help_, PANELHELP_TEXTMSG_VER, "Version 1.0.0"), 0);
    ASSERT_EQ(SetCtrlVal(main_, PANELMAIN_VER, "V 1.0.0"), 0);
    for (const auto& [resource, handle] :
         {std::pair{PANELMAIN, main_}, std::pair{PANELDEBUG, debug_},
          std::pair{PANELHELP, help_}}) {
        const veld::rte::PanelDef* def = veld::rte::find_panel_def(res, resource);
        ASSERT_NE(def, nullptr);
        QWidget* window = veld::rte::qt_panel_window(handle);
        // The panel's area in client coordinates; a label whose top-left lies outside it, where
        // the resource places it beyond the edge, is not checked for the edge.
        const QRect visible(0, 0, def->rect.width, def->rect.height);
        std::vector<QRect> frames;
        std::vector<std::pair<std::string, QRect>> others;  // every control and label
        for (const veld::rte::ControlDef& c : def->controls) {
            const std::string name = def->constant + "_" + c.constant;
            if (c.kind == veld::rte::ControlKind::Decoration)
                frames.push_back(rect_of(c.rect).adjusted(1, 1, -1, -1));
            else if (auto* w = window->findChild<QWidget*>(QString::fromStdString(name)))
                others.emplace_back(name, w->geometry());
            // Labels are collected for every kind of control, decorations included.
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
                // Only frames holding the label's top-left are checked, so a label beside a frame
                // is never tested against it.
                if (f.contains(at.topLeft())) {
                    EXPECT_TRUE(f.contains(at)) << "crosses its frame";
                }
            }
            // Where the resource itself puts two controls together, that overlap stays.
            const QRegion grown = QRegion(at).subtracted(QRegion(rect_of(c.rect)));
            for (const auto& [other, r] : others) {
                // The label's own entry in others is skipped.
                if (other != name) {
                    EXPECT_FALSE(grown.intersects(r)) << "grows over " << other;
                }
            }
        }
    }
}

// Tooltips and message boxes speak in the dialog font; "FtBus" is a label in the dialog font
// beside the bus value's fixed-pitch digits.
TEST_F(QtPanels, DialogFontForTooltipsAndLabelsFixedPitchOnlyForTheBusValue) {
    // QFontInfo gives the family actually resolved, so the comparison holds when this desktop
    // substitutes the requested family.
    const QString dialog = QFontInfo(veld::rte::resource_font("NIDialog")).family();
    EXPECT_EQ(QFontInfo(QToolTip::font()).family(), dialog);
    QWidget* debug = veld::rte::qt_panel_window(debug_);
    auto* bus = find<QLineEdit>(debug, "PANELDEBUG_FTBUS");
    auto* bus_label = find<QLabel>(debug, "PANELDEBUG_FTBUS_LABEL");
    ASSERT_NE(bus, nullptr);
    ASSERT_NE(bus_label, nullptr);
    // The fixed-pitch test reads the resolved font, not the requested one.
    EXPECT_TRUE(QFontInfo(bus->font()).fixedPitch());
    EXPECT_EQ(QFontInfo(bus_label->font()).family(), dialog);
}

// The USB LED's reason reads at a glance: no line of its tooltip wider than about 450 pixels
// in the tooltips' font (one line of the longest reason took about 990).
TEST_F(QtPanels, TheLedTooltipStaysNarrow) {
    // The global panel record is pointed at this test's main panel before the call that sets the
    // LED's tooltip.
    g_panels.main = main_;
    show_link_not_good(
        "The VELD_5170-EV board is attached, but this user may not open its USB device. Install "
        "the udev rule res/udev/70-veld5170.rules (see res/udev/README.md), then unplug the "
        "board and plug it in again.");
    auto* led = find<QWidget>(main_window_, "PANELMAIN_USB_ALIVE");
    ASSERT_NE(led, nullptr);
    // More than three lines shows the long reason was wrapped; each line is then measured in the
    // tooltip font against the 450-pixel limit.
    const QStringList lines = led->toolTip().split('\n');
    EXPECT_GT(lines.size(), 3);
    const QFontMetrics metrics(QToolTip::font());
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), 450) << line.toStdString();
}

}  // namespace
}  // namespace gui_test
