#include "platform/rte/qt/control_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <algorithm>

#include "platform/rte/input.h"
#include "platform/rte/qt/led.h"
#include "platform/rte/qt/log_box.h"
#include "platform/rte/qt/text_fit.h"

namespace veld::rte {
namespace {

QColor rgb(int c) {
    return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

QFont font_of(const ControlDef& d) {
    return resource_font(d.font);
}

/// A numeric readout shows every digit: where the font runs wider than the box, the digits
/// get smaller rather than cut (the handle's eight digits, above all).
void fit_text(QLineEdit* e, const QString& text) {
    constexpr int kSmallestPixels = 7;
    QFont font = e->font();
    const int room = e->contentsRect().width() - 4;
    for (int px = kResourceFontPixels; px >= kSmallestPixels; --px) {
        font.setPixelSize(px);
        if (QFontMetrics(font).horizontalAdvance(text) <= room)
            break;
    }
    if (font != e->font())
        e->setFont(font);
}

/// Turns mouse, wheel, key and focus events on a control into the run-time's event codes.
/// The wheel and the right button are taken here, so that neither turns a ring nor opens a
/// context menu (the log keeps its own, with copy and save).
class ControlEvents final : public QObject {
  public:
    /// @param own_menu the control offers a context menu of its own (the log's copy and save).
    ControlEvents(int panel, int control, bool own_menu, QObject* parent)
        : QObject(parent), panel_(panel), control_(control), own_menu_(own_menu) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
            case QEvent::MouseButtonPress: {
                const auto* m = static_cast<QMouseEvent*>(e);
                if (m->button() == Qt::RightButton) {
                    deliver(EVENT_RIGHT_CLICK, m);
                    return true;
                }
                if (m->button() == Qt::LeftButton)
                    deliver(EVENT_LEFT_CLICK, m);
                break;
            }
            case QEvent::MouseButtonRelease: {
                const auto* m = static_cast<QMouseEvent*>(e);
                if (m->button() == Qt::RightButton) {
                    deliver(EVENT_RIGHT_CLICK_UP, m);
                    return true;
                }
                if (m->button() == Qt::LeftButton)
                    deliver(EVENT_LEFT_CLICK_UP, m);
                break;
            }
            case QEvent::MouseButtonDblClick:
                deliver(EVENT_LEFT_DOUBLE_CLICK, static_cast<QMouseEvent*>(e));
                break;
            case QEvent::ContextMenu:
                return !own_menu_;
            case QEvent::Wheel: {
                const auto* w = static_cast<QWheelEvent*>(e);
                const int steps = w->angleDelta().y() / 120;
                static_cast<void>(  // a hidden or dimmed control takes no wheel: nothing to do
                    input_event(panel_, control_, EVENT_MOUSE_WHEEL_SCROLL, steps, 0));
                return true;
            }
            case QEvent::KeyPress: {
                const auto* k = static_cast<QKeyEvent*>(e);
                static_cast<void>(input_event(panel_, control_, EVENT_KEYPRESS, k->key(),
                                              static_cast<int>(k->modifiers())));  // as above
                break;
            }
            case QEvent::FocusIn:
                static_cast<void>(input_event(panel_, control_, EVENT_GOT_FOCUS, 0, 0));
                break;
            case QEvent::FocusOut:
                static_cast<void>(input_event(panel_, control_, EVENT_LOST_FOCUS, 0, 0));
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, e);
    }

  private:
    void deliver(int code, const QMouseEvent* m) {
        const QPoint at = m->position().toPoint();
        static_cast<void>(input_event(panel_, control_, code, at.y(), at.x()));  // as above
    }
    int panel_;
    int control_;
    bool own_menu_;
};

std::string constant_of(const Panel& panel, const Control& c) {
    return panel.def.constant + "_" + c.def->constant;
}

QWidget* make_widget(const Panel& panel, const Control& c, QWidget* client) {
    const ControlDef& d = *c.def;
    const int ph = panel.handle;
    const int id = c.id;
    switch (d.kind) {
        case ControlKind::CommandButton: {
            auto* b = new QPushButton(QString::fromStdString(d.text), client);
            b->setAutoDefault(false);
            QObject::connect(b, &QPushButton::clicked, b, [ph, id] {
                static_cast<void>(input_commit(ph, id));  // refused when dimmed: nothing to do
            });
            return b;
        }
        case ControlKind::ToggleButton: {
            auto* b = new QPushButton(QString::fromStdString(d.text), client);
            b->setCheckable(true);
            b->setAutoDefault(false);
            QObject::connect(b, &QPushButton::clicked, b, [ph, id] {
                static_cast<void>(input_toggle(ph, id));  // as above
            });
            return b;
        }
        case ControlKind::CheckBox: {
            auto* b = new QCheckBox(client);
            QObject::connect(b, &QCheckBox::clicked, b, [ph, id] {
                static_cast<void>(input_toggle(ph, id));  // as above
            });
            return b;
        }
        case ControlKind::Ring: {
            auto* r = new QComboBox(client);
            for (const RingItem& it : d.items)
                r->addItem(QString::fromStdString(it.text), it.value);
            QObject::connect(r, &QComboBox::activated, r, [ph, id, r](int index) {
                static_cast<void>(input_choose(ph, id, r->itemData(index).toInt()));  // as above
            });
            return r;
        }
        case ControlKind::Led:
            return new Led(rgb(d.on_color), rgb(d.off_color), client);
        case ControlKind::Numeric:
        case ControlKind::String: {
            auto* e = new QLineEdit(client);
            e->setReadOnly(!d.operable);
            if (d.kind == ControlKind::Numeric)
                e->setAlignment(Qt::AlignRight);
            if (d.operable) {
                QObject::connect(e, &QLineEdit::returnPressed, e, [ph, id, e] {
                    static_cast<void>(input_text(ph, id, e->text().toStdString()));  // as above
                });
            }
            return e;
        }
        case ControlKind::TextBox:
            return new LogBox(client);
        case ControlKind::TextMessage: {
            auto* l = new QLabel(client);
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return l;
        }
        case ControlKind::Decoration: {
            auto* f = new QFrame(client);
            f->setFrameStyle(QFrame::Box | QFrame::Sunken);
            return f;
        }
        case ControlKind::Timer:
            return nullptr;
    }
    return nullptr;
}

void show_value(QWidget* w, const Control& c, ControlChange change) {
    // The text is made only where it is shown: a line added to the log must not copy the
    // whole log.
    const auto text = [&c] { return QString::fromStdString(value_text(c)); };
    switch (c.def->kind) {
        case ControlKind::ToggleButton:
        case ControlKind::CheckBox: {
            auto* b = static_cast<QAbstractButton*>(w);
            const QSignalBlocker quiet(b);
            b->setChecked(c.int_value != 0);
            break;
        }
        case ControlKind::Ring: {
            auto* r = static_cast<QComboBox*>(w);
            const QSignalBlocker quiet(r);
            r->setCurrentIndex(r->findData(static_cast<int>(c.int_value)));
            break;
        }
        case ControlKind::Led:
            static_cast<Led*>(w)->set_lit(c.int_value != 0);
            break;
        case ControlKind::Numeric:
        case ControlKind::String: {
            auto* e = static_cast<QLineEdit*>(w);
            const QString shown = text();
            if (e->text() != shown)
                e->setText(shown);
            if (c.def->kind == ControlKind::Numeric)
                fit_text(e, shown);
            break;
        }
        case ControlKind::TextBox: {
            auto* log = static_cast<LogBox*>(w);
            if (change == ControlChange::Appended) {
                log->append_text(QString::fromStdString(c.last_appended),
                                 QString::fromStdString(c.last_dropped).size());
            } else if (change == ControlChange::LineReplaced) {
                log->replace_line(c.replaced_line, QString::fromStdString(c.last_appended),
                                  QString::fromStdString(c.last_dropped).size());
            } else {
                log->replace_text(text());
            }
            break;
        }
        case ControlKind::TextMessage:
            // The panel window fits the text into its room once it is set.
            static_cast<QLabel*>(w)->setText(text());
            break;
        case ControlKind::CommandButton:
        case ControlKind::Decoration:
        case ControlKind::Timer:
            break;
    }
}

void show_attributes(QWidget* w, QLabel* label, const Control& c) {
    if (c.def->rect.width > 0 || c.def->kind != ControlKind::TextMessage) {
        w->setGeometry(c.rect.left, c.rect.top, c.rect.width, c.rect.height);
    } else {
        w->move(c.rect.left, c.rect.top);
    }
    w->setToolTip(QString::fromStdString(c.tooltip));
    w->setEnabled(!c.dimmed);
    w->setVisible(c.visible);
    if (c.def->kind == ControlKind::String || c.def->kind == ControlKind::Numeric) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Base, rgb(c.text_bgcolor));
        w->setPalette(pal);
    }
    if (label != nullptr) {
        label->setText(QString::fromStdString(c.label));
        label->setVisible(c.visible);
        label->setEnabled(!c.dimmed);
    }
}

}  // namespace

QFont resource_font(const std::string& name) {
    // The resource's pixel geometry was laid out for an 11-pixel dialog font; a larger system
    // font would cut texts and crowd the fixed-size panels.
    // Fonts with the metrics of the desktop dialog font the panels were drawn with come first,
    // so that texts fit their places; the system's own font is the last resort.
    const bool fixed = name == "NIEditor";
    QFont font = fixed ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                       : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    QStringList families = fixed ? QStringList{"Liberation Mono", "Courier New", "Nimbus Mono PS"}
                                 : QStringList{"Liberation Sans", "Arial", "Nimbus Sans"};
    families.append(font.family());
    font.setFamilies(families);
    font.setPixelSize(kResourceFontPixels);
    return font;
}

QWidget* make_control_widget(const Panel& panel, const Control& c, QWidget* client) {
    QWidget* w = make_widget(panel, c, client);
    if (w == nullptr)
        return nullptr;
    w->setObjectName(QString::fromStdString(constant_of(panel, c)));
    w->setFont(font_of(*c.def));
    w->installEventFilter(
        new ControlEvents(panel.handle, c.id, c.def->kind == ControlKind::TextBox, w));
    if (c.def->kind == ControlKind::Decoration) {
        w->setProperty("veld_decoration", true);
        w->lower();
    }
    show_attributes(w, nullptr, c);
    show_value(w, c, ControlChange::Value);
    return w;
}

QLabel* make_control_label(const Panel& panel, const Control& c, QWidget* widget, QWidget* client) {
    const ControlDef& d = *c.def;
    if (d.label.empty() || d.label_place == LabelPlace::None || widget == nullptr)
        return nullptr;
    auto* label = new QLabel(QString::fromStdString(c.label), client);
    label->setObjectName(QString::fromStdString(constant_of(panel, c) + "_LABEL"));
    // A label is in the dialog font whatever its control shows (the bus value's fixed-pitch
    // digits, for one).
    label->setFont(resource_font("NIDialog"));
    label->setToolTip(QString::fromStdString(c.tooltip));
    if (d.label_rect.width > 0) {
        // The place was drawn for the dialog font the panels were laid out with; a desktop font
        // that runs wider takes a smaller size rather than cutting the text ("Handle" and
        // "Uptime" in DejaVu Sans).
        const QRect place(d.label_rect.left, d.label_rect.top, d.label_rect.width,
                          d.label_rect.height);
        const TextFit fit = fit_text(label->text(), label->font(), place, place);
        if (fit.fits) {
            label->setFont(fit.font);
            label->setWordWrap(fit.wrap);
        }
        label->setGeometry(place);
        return label;
    }
    label->adjustSize();
    const QRect r(c.rect.left, c.rect.top, c.rect.width, c.rect.height);
    const int gap = 4;
    switch (d.label_place) {
        case LabelPlace::Right:
            label->move(r.right() + 1 + gap, r.center().y() - label->height() / 2 + 1);
            break;
        case LabelPlace::Left:
            label->move(r.left() - gap - label->width(), r.center().y() - label->height() / 2 + 1);
            break;
        case LabelPlace::Above:
            label->move(r.left(), r.top() - label->height() - 1);
            break;
        case LabelPlace::None:
            break;
    }
    return label;
}

void show_control(QWidget* widget, QLabel* label, const Control& c, ControlChange change,
                  bool repaint_now) {
    if (widget == nullptr)
        return;
    if (change == ControlChange::Attribute) {
        show_attributes(widget, label, c);
    } else {
        show_value(widget, c, change);
    }
    if (repaint_now && widget->isVisible())
        widget->repaint();
}

}  // namespace veld::rte
