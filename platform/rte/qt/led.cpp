/*
 * Draws the lamp as a centred circle in its on or off colour; set_lit stores the state, mirrors it
 * in the "lit" property and schedules a repaint only when the state changes.
 */
#include "platform/rte/qt/led.h"

#include <QPainter>

namespace veld::rte {

Led::Led(QColor on, QColor off, QWidget* parent) : QWidget(parent), on_(on), off_(off) {}

void Led::set_lit(bool lit) {
    if (lit == lit_)
        return;
    lit_ = lit;
    setProperty("lit", lit_);
    update();
}

void Led::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The lamp keeps a pixel clear on each side and is at least 2 pixels across: a 20×14 widget
    // gives d = 12 at (4, 1).
    const int d = std::max(2, std::min(width(), height()) - 2);
    const QRectF lamp((width() - d) / 2.0, (height() - d) / 2.0, d, d);
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1));
    p.setBrush(color());
    p.drawEllipse(lamp);
}

}  // namespace veld::rte
