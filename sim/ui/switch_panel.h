#pragma once
// The analog switch's eight outputs as lamps, SW1 to SW8, with the two that reach the
// generator named: SW1 (bit 0) drives its reset input, SW3 (bit 2) its pattern select.

#include <QGroupBox>
#include <array>
#include <cstdint>

class QLabel;

namespace veld::sim::ui {

class Led;

class SwitchPanel final : public QGroupBox {
    Q_OBJECT
  public:
    explicit SwitchPanel(QWidget* parent = nullptr);
    /// @param present false when the watched bridge carries no board: lamps dark, value "-".
    void show_switches(bool present, std::uint8_t switches);

  private:
    std::array<Led*, 8> leds_{};
    QLabel* value_ = nullptr;
};

}  // namespace veld::sim::ui
