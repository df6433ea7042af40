#pragma once
// One top-level window per loaded panel: a fixed-size client area at the resource's screen
// position, the panel's menu bar above it, its controls at their pixel places, and its
// command buttons' shortcut keys.
//
// On a desktop with a window manager the window's frame, title bar included, is kept on the
// screen: the resource's position is kept where the frame fits, and the window is moved just
// enough where it does not (the frame's size is known once the manager has framed it).

#include <QMainWindow>
#include <QMargins>
#include <QString>
#include <string>
#include <vector>

#include "platform/rte/state.h"
#include "platform/rte/view.h"

class QLabel;

namespace veld::rte {

class PanelWindow final : public QMainWindow {
  public:
    explicit PanelWindow(const Panel& panel);

    void show_panel_change(const Panel& panel, PanelChange change);
    void show_control_change(const Control& c, ControlChange change, bool repaint_now);
    /// Shows @p title followed by the program's title suffix.
    void show_title(const std::string& title);

  protected:
    /// The close box commits the panel's close control; the window itself never closes.
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build_menu_bar(const Panel& panel);
    /// Tab and Shift+Tab follow the panel as it is read, not the resource's list.
    void order_tab(const Panel& panel);
    void place(const Panel& panel);
    /// Moves the window the least that brings its whole frame onto its screen.
    void keep_frame_on_screen();
    /// Fits @p c's widget to the panel: its text inside its room, its place in the Tab chain,
    /// a text box's scroll bar clear of the controls over it.
    void settle(const Control& c);

    int handle_;
    QSize visible_;  ///< the client area the resource shows
    QWidget* client_;
    std::vector<QWidget*> widgets_;  ///< index = control id - 2; nullptr for timers
    std::vector<QLabel*> labels_;
    bool settle_on_expose_ = false;  ///< check the frame again once the window is exposed
    bool watching_window_ = false;
};

/// The text every panel window's title ends with (see SetWindowTitleSuffix).
QString& window_title_suffix();

/// @return @p want moved the least so that @p want grown by @p frame lies inside @p screen
/// (its top-left corner wins where the frame is larger than the screen).
QRect keep_inside(const QRect& want, const QMargins& frame, const QRect& screen);

}  // namespace veld::rte
