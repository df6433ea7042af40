#include "sim/ui/switch_panel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>

#include "sim/ui/led.h"

namespace veld::sim::ui {
namespace {

// Bit 0 holds the generator in reset while set; bit 2 set selects PRBS15 over PRBS7.
const char* role_of(int bit) {
    switch (bit) {
        case 0:
            return "generator\nreset";
        case 2:
            return "pattern\nselect";
        default:
            return "";
    }
}

}  // namespace

SwitchPanel::SwitchPanel(QWidget* parent) : QGroupBox(tr("Switch (MAX14662 on CS3)"), parent) {
    setObjectName("switch_panel");
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(14);
    for (int bit = 0; bit < 8; ++bit) {
        const QString name = QString("SW%1").arg(bit + 1);
        auto* led = new Led(this, QColor(0xff, 0xb0, 0x20));
        led->setObjectName(QString("sw%1_led").arg(bit + 1));
        led->setToolTip(tr("%1: switch bit %2").arg(name).arg(bit));
        leds_[static_cast<std::size_t>(bit)] = led;
        auto* caption = new QLabel(name, this);
        auto* role = new QLabel(role_of(bit), this);
        role->setObjectName(QString("sw%1_role").arg(bit + 1));
        QFont small = role->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        role->setFont(small);
        grid->addWidget(led, 0, bit, Qt::AlignHCenter);
        grid->addWidget(caption, 1, bit, Qt::AlignHCenter);
        grid->addWidget(role, 2, bit, Qt::AlignHCenter | Qt::AlignTop);
    }
    value_ = new QLabel(this);
    value_->setObjectName("switch_value");
    value_->setMinimumWidth(value_->fontMetrics().horizontalAdvance("0x00"));
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(value_, 0, 8, 2, 1, Qt::AlignVCenter | Qt::AlignRight);
    supply_ = new QCheckBox(tr("Supply"), this);
    supply_->setObjectName("switch_supply");
    supply_->setToolTip(
        tr("The supply of the board's switch side (switch and generator), apart from USB.\n"
           "Off: the switch answers nothing and latches nothing. On again: it holds 0x00."));
    grid->addWidget(supply_, 2, 8, Qt::AlignRight | Qt::AlignTop);
    grid->setColumnStretch(8, 1);
    // Only the operator's click asks for a change; show_switches() sets the box quietly.
    connect(supply_, &QCheckBox::clicked, this, [this](bool on) { Q_EMIT supply_requested(on); });
    show_switches(BoardView{});
}

void SwitchPanel::show_switches(const BoardView& board) {
    const char* absent = board_absence(board);
    for (int bit = 0; bit < 8; ++bit) {
        const bool closed = absent == nullptr && ((board.switches >> bit) & 1u) != 0;
        leds_[static_cast<std::size_t>(bit)]->set_on(closed);
    }
    // The generator panel beside it says why in words; a dash keeps this column narrow.
    value_->setText(absent == nullptr ? QString::asprintf("0x%02X", board.switches) : "-");
    value_->setToolTip(absent == nullptr ? QString() : tr(absent));
    const bool hasBoard = lines_absence(board) == nullptr && board.carries_board;
    supply_->setEnabled(hasBoard);
    supply_->setChecked(hasBoard && board.switch_powered);
}

}  // namespace veld::sim::ui
