/*
 * Shows the generator as a coloured lamp, a bold state label and a reset count, and maps each
 * GeneratorRun value to the words shown. show_generator redraws all three parts from a BoardView.
 * The constructor calls it with a default view, so the panel is drawn before any board is known.
 */
#include "sim/ui/generator_panel.h"

#include <QHBoxLayout>
#include <QLabel>

#include "sim/ui/led.h"

namespace veld::sim::ui {

// The switch covers all four values; the empty string is returned only for a value outside them.
const char* generator_run_text(GeneratorRun run) {
    switch (run) {
        case GeneratorRun::InReset:
            return "held in reset";
        case GeneratorRun::Prbs7:
            return "running PRBS7";
        case GeneratorRun::Prbs15:
            return "running PRBS15";
        case GeneratorRun::Stopped:
            return "stopped (flatline)";
    }
    return "";
}

GeneratorPanel::GeneratorPanel(QWidget* parent) : QGroupBox(tr("Generator"), parent) {
    setObjectName("generator_panel");
    auto* row = new QHBoxLayout(this);
    led_ = new Led(this);
    led_->setObjectName("generator_led");
    state_ = new QLabel(this);
    state_->setObjectName("generator_state");
    QFont bold = state_->font();
    bold.setBold(true);
    state_->setFont(bold);
    resets_ = new QLabel(this);
    resets_->setObjectName("generator_resets");
    row->addWidget(led_);
    row->addWidget(state_);
    row->addStretch(1);
    row->addWidget(resets_);
    show_generator(BoardView{});
}

void GeneratorPanel::show_generator(const BoardView& board) {
    // When board_absence gives a reason, the lamp goes dark, the reason (passed through tr)
    // replaces the state, and the reset count is blanked so no old count stays on screen.
    if (const char* absent = board_absence(board)) {
        led_->set_on(false);
        state_->setText(tr(absent));
        resets_->setText(QString());
        return;
    }
    const GeneratorRun run = board.generator;
    const std::uint64_t resets = board.generator_resets;
    // Green while a pattern runs, amber while held in reset, red once it has stopped.
    switch (run) {
        case GeneratorRun::Prbs7:
        case GeneratorRun::Prbs15:
            led_->set_on_colour(QColor(0x2e, 0xcc, 0x40));
            break;
        case GeneratorRun::InReset:
            led_->set_on_colour(QColor(0xff, 0xb0, 0x20));
            break;
        case GeneratorRun::Stopped:
            led_->set_on_colour(QColor(0xe0, 0x30, 0x30));
            break;
    }
    led_->set_on(true);
    state_->setText(generator_run_text(run));
    // Only a count of exactly one is singular: 0 gives "0 resets", 1 gives "1 reset", 2 gives "2
    // resets".
    resets_->setText(resets == 1 ? tr("1 reset") : tr("%1 resets").arg(resets));
}

}  // namespace veld::sim::ui
