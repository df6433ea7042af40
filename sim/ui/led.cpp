#include "sim/ui/led.h"

#include <QPainter>
#include <QRadialGradient>

namespace veld::sim::ui {

Led::Led(QWidget* parent, QColor on_colour) : QWidget(parent), on_colour_(on_colour) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Led::set_on(bool on) {
    if (on == on_)
        return;
    on_ = on;
    update();
}

void Led::set_on_colour(QColor colour) {
    // Set on every refresh of the bench window; drawn again only when it changes (the lamp
    // is not opaque, and drawing it draws its panel behind it too).
    if (colour == on_colour_)
        return;
    on_colour_ = colour;
    update();
}

void Led::paintEvent(QPaintEvent* event) {
    static_cast<void>(event);  // the lamp is small: it is always drawn whole
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int d = qMin(width(), height()) - 2;
    const QRectF r((width() - d) / 2.0, (height() - d) / 2.0, d, d);
    const QColor base = on_ ? on_colour_ : QColor(0x3a, 0x3f, 0x3a);
    QRadialGradient g(r.center() - QPointF(d / 5.0, d / 5.0), d / 1.4);
    g.setColorAt(0, on_ ? base.lighter(170) : base.lighter(130));
    g.setColorAt(1, base);
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1));
    p.setBrush(g);
    p.drawEllipse(r);
}

}  // namespace veld::sim::ui
