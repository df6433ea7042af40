#include "sim/ui/pins_panel.h"

#include <QGridLayout>
#include <QLabel>

#include "sim/ui/led.h"
#include "sim/vcd_writer.h"

namespace veld::sim::ui {
namespace {

QString bus_name(int bit) {
    return bit < 8 ? QString("ADBUS%1").arg(bit) : QString("ACBUS%1").arg(bit - 8);
}

}  // namespace

PinsPanel::PinsPanel(QWidget* parent) : QGroupBox(tr("Bridge pins"), parent) {
    setObjectName("pins_panel");
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(2);
    for (int bit = 0; bit < 16; ++bit) {
        // ADBUS on the upper two rows of lamps and names, ACBUS under it.
        const int row = (bit / 8) * 4;
        const int col = bit % 8 + 1;
        auto* led = new Led(this, QColor(0x40, 0xa0, 0xff));
        led->setObjectName(QString("pin_%1_led").arg(bus_name(bit)));
        led->setToolTip(QString("%1 (%2)").arg(bus_name(bit), line_name(bit)));
        leds_[static_cast<std::size_t>(bit)] = led;
        auto* name = new QLabel(line_name(bit), this);
        auto* dir = new QLabel(this);
        dir->setObjectName(QString("pin_%1_dir").arg(bus_name(bit)));
        QFont small = dir->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        dir->setFont(small);
        dirs_[static_cast<std::size_t>(bit)] = dir;
        grid->addWidget(led, row, col, Qt::AlignHCenter);
        grid->addWidget(name, row + 1, col, Qt::AlignHCenter);
        grid->addWidget(dir, row + 2, col, Qt::AlignHCenter);
    }
    grid->addWidget(new QLabel("ADBUS", this), 0, 0, 2, 1);
    grid->addWidget(new QLabel("ACBUS", this), 4, 0, 2, 1);
    grid->setRowMinimumHeight(3, 8);
    value_ = new QLabel(this);
    value_->setObjectName("pins_value");
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(value_, 7, 0, 1, 9, Qt::AlignRight);
    show_pins(BoardView{});
}

void PinsPanel::show_pins(const BoardView& board) {
    const char* absent = lines_absence(board);
    const bool present = absent == nullptr;
    const std::uint16_t levels = board.levels;
    const std::uint16_t directions = board.directions;
    for (int bit = 0; bit < 16; ++bit) {
        const auto i = static_cast<std::size_t>(bit);
        leds_[i]->set_on(present && ((levels >> bit) & 1u) != 0);
        dirs_[i]->setText(!present ? QString() : ((directions >> bit) & 1u) ? tr("out") : tr("in"));
    }
    value_->setText(present
                        ? QString::asprintf("levels 0x%04X   outputs 0x%04X", levels, directions)
                        : tr(absent));
}

}  // namespace veld::sim::ui
