#pragma once
// One top-level window per loaded panel: a fixed-size client area at the resource's screen
// position, the panel's menu bar above it, its controls at their pixel places, and its
// command buttons' shortcut keys.

#include <QMainWindow>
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

  protected:
    /// The close box commits the panel's close control; the window itself never closes.
    void closeEvent(QCloseEvent* event) override;

  private:
    void build_menu_bar(const Panel& panel);
    void place(const Panel& panel);

    int handle_;
    QWidget* client_;
    std::vector<QWidget*> widgets_;  ///< index = control id - 2; nullptr for timers
    std::vector<QLabel*> labels_;
};

}  // namespace veld::rte
