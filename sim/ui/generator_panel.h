#pragma once
// The PRBS generator as the switch drives it: held in reset, running PRBS7 or PRBS15, or
// stopped (flatline) until the next reset; and how many resets it has had.

#include <QGroupBox>
#include <cstdint>

#include "sim/ui/bench_snapshot.h"

class QLabel;

namespace veld::sim::ui {

class Led;

class GeneratorPanel final : public QGroupBox {
    Q_OBJECT
  public:
    explicit GeneratorPanel(QWidget* parent = nullptr);
    /// Lamp dark and the reason in place of the state when the board cannot be shown.
    void show_generator(const BoardView& board);

  private:
    Led* led_ = nullptr;
    QLabel* state_ = nullptr;
    QLabel* resets_ = nullptr;
};

/// @return the words the panel uses for @p run ("running PRBS15", ...).
[[nodiscard]] const char* generator_run_text(GeneratorRun run);

}  // namespace veld::sim::ui
