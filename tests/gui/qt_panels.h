#pragma once
// The three panels of main.uir on the Qt view, with the stand-in callbacks: the fixture of the
// GUI tests on the offscreen platform and of the desktop tests on a real X server.

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <string>

#include "platform/rte/qt/qt_view.h"
#include "platform/rte/rte.h"
#include "tests/rte/main_panels.h"
#include "tests/rte/stub_callbacks.h"

namespace rte_test {

class QtPanelsFixture : public ::testing::Test {
  protected:
    /// Loads the panels on the Qt view; the main window is shown.
    void load_panels() {
        veld::rte::UseQtView();
        MainPanels panels;
        ASSERT_NO_FATAL_FAILURE(load_main_panels(panels));
        main_ = panels.main;
        debug_ = panels.debug;
        help_ = panels.help;
        main_window_ = veld::rte::qt_panel_window(main_);
        ASSERT_NE(main_window_, nullptr);
    }
    void TearDown() override {
        CloseCVIRTE();
        // An action may hold references into the test that attached it.
        forget_calls();
    }

    /// Shows the debug panel (moved to @p top, @p left when given, as the program opens it).
    /// @return its window, exposed.
    QWidget* show_debug(int top = -1, int left = -1) {
        EXPECT_EQ(DisplayPanel(debug_), 0);
        if (top >= 0) {
            EXPECT_EQ(SetPanelPos(debug_, top, left), 0);
        }
        QWidget* window = veld::rte::qt_panel_window(debug_);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return window;
    }

    /// @return the widget named @p name in @p window; a missing widget fails with its name.
    template <typename W = QWidget>
    W* find(QWidget* window, const std::string& name) {
        W* w = window->findChild<W*>(QString::fromStdString(name));
        if (w == nullptr)
            ADD_FAILURE() << "no widget " << name << " in " << window->objectName().toStdString();
        return w;
    }

    int main_ = 0;
    int debug_ = 0;
    int help_ = 0;
    QWidget* main_window_ = nullptr;
};

}  // namespace rte_test
