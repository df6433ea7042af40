#pragma once
// The bridge's sixteen lines, ADBUS0-7 and ACBUS0-7, each a lamp for its level, with the name
// it has on the board (SCK, SDO, SDI, CS3 ...) and whether the bridge drives it.

#include <QGroupBox>
#include <array>
#include <cstdint>

class QLabel;

namespace veld::sim::ui {

class Led;

class PinsPanel final : public QGroupBox {
    Q_OBJECT
  public:
    explicit PinsPanel(QWidget* parent = nullptr);
    /// @param levels ADBUS0-7 in bits 0-7, ACBUS0-7 in bits 8-15; @param directions 1 = output.
    void show_pins(bool present, std::uint16_t levels, std::uint16_t directions);

  private:
    std::array<Led*, 16> leds_{};
    std::array<QLabel*, 16> dirs_{};
    QLabel* value_ = nullptr;
};

}  // namespace veld::sim::ui
