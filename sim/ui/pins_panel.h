#pragma once
// The bridge's sixteen lines, ADBUS0-7 and ACBUS0-7, each a lamp for its level, with the name
// it has on the board (SCK, SDO, SDI, CS3 ...) and whether the bridge drives it.

#include <QGroupBox>
#include <array>
#include <cstdint>

#include "sim/ui/bench_snapshot.h"

class QLabel;

namespace veld::sim::ui {

class Led;

class PinsPanel final : public QGroupBox {
    Q_OBJECT
  public:
    explicit PinsPanel(QWidget* parent = nullptr);
    /// Lamps dark and the reason in place of the levels when the lines cannot be shown.
    void show_pins(const BoardView& board);

  private:
    std::array<Led*, 16> leds_{};
    std::array<QLabel*, 16> dirs_{};
    QLabel* value_ = nullptr;
};

}  // namespace veld::sim::ui
