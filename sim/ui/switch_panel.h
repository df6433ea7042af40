#pragma once
// The analog switch's eight outputs as lamps, SW1 to SW8, with the two that reach the
// generator named: SW1 (bit 0) drives its reset input, SW3 (bit 2) its pattern select. A box
// switches the supply of the board's switch side, which does not come from USB.

#include <QGroupBox>
#include <array>
#include <cstdint>

#include "sim/ui/bench_snapshot.h"

class QCheckBox;
class QLabel;

namespace veld::sim::ui {

class Led;

class SwitchPanel final : public QGroupBox {
    Q_OBJECT
  public:
    explicit SwitchPanel(QWidget* parent = nullptr);
    /// Lamps dark, a dash for the value and the reason as its tooltip when the board cannot be
    /// shown.
    void show_switches(const BoardView& board);

  Q_SIGNALS:
    /// The operator switched the switch side's supply on or off.
    void supply_requested(bool on);

  private:
    std::array<Led*, 8> leds_{};
    QLabel* value_ = nullptr;
    QCheckBox* supply_ = nullptr;
};

}  // namespace veld::sim::ui
