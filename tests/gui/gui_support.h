#pragma once
// The Qt view's tests on the offscreen platform: the panels of main.uir with the stand-in
// callbacks, and what the tests read from the real widgets.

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

namespace gui_test {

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
inline std::vector<int> events(const std::vector<rte_test::Call>& cs) {
    std::vector<int> out;
    for (const rte_test::Call& c : cs)
        if (c.event != EVENT_GOT_FOCUS && c.event != EVENT_LOST_FOCUS)
            out.push_back(c.event);
    return out;
}

/// Every call except focus changes.
inline std::vector<rte_test::Call> operator_calls() {
    std::vector<rte_test::Call> out;
    for (const rte_test::Call& c : rte_test::calls())
        if (c.event != EVENT_GOT_FOCUS && c.event != EVENT_LOST_FOCUS)
            out.push_back(c);
    return out;
}

inline QRect rect_of(const veld::rte::Rect& r) {
    return {r.left, r.top, r.width, r.height};
}

/// The text a widget shows as its own.
inline QString text_of(QWidget* w) {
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
inline bool text_fits(const QLabel* label) {
    if (label == nullptr)
        return false;
    const QSize need =
        veld::rte::text_size(label->text(), label->font(), label->wordWrap(), label->width());
    return need.width() <= label->width() && need.height() <= label->height();
}

}  // namespace gui_test
