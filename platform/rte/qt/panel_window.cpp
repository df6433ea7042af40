/*
 * Builds and keeps up the Qt window for one panel. The constructor makes a widget and a label for
 * each control, in the order of the controls' ids, and `settle` and `show_control_change` later
 * look them up by id - 2. Once every widget exists, each control is fitted, the Tab chain is set
 * and the window is placed. A placement sets a flag; the event filter, installed at the first
 * show, checks the frame again at the next expose. Model changes arrive through
 * `show_panel_change` and `show_control_change`.
 */
#include "platform/rte/qt/panel_window.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QWindow>
#include <algorithm>

#include "platform/rte/input.h"
#include "platform/rte/qt/control_widgets.h"
#include "platform/rte/qt/log_box.h"
#include "platform/rte/qt/text_fit.h"
#include "platform/rte/reading_order.h"

namespace veld::rte {
namespace {

/// The frame the window manager drew around the last window it framed: the estimate for a
/// window it has not framed yet.
QMargins& known_frame() {
    // Shared by every panel window; it holds zero margins until some window has been framed.
    static QMargins m;
    return m;
}

/// Gap kept between a text box's scroll bar and a control lying over the box.
constexpr int kBarGap = 2;

}  // namespace

QString& window_title_suffix() {
    static QString suffix;
    return suffix;
}

// Example: want left 1800, width 200, frame 5 on each side, screen 0..1919. The outer right edge
// is 2004, so dx = -85 and the outer left becomes 1710, still on the screen.
QRect keep_inside(const QRect& want, const QMargins& frame, const QRect& screen) {
    const QRect outer = want.marginsAdded(frame);
    int dx = 0;
    int dy = 0;
    if (outer.right() > screen.right())
        dx = screen.right() - outer.right();
    // Checked after the right edge has been applied, so the left edge wins when the frame is wider
    // than the screen.
    if (outer.left() + dx < screen.left())
        dx = screen.left() - outer.left();
    if (outer.bottom() > screen.bottom())
        dy = screen.bottom() - outer.bottom();
    if (outer.top() + dy < screen.top())
        dy = screen.top() - outer.top();
    return want.translated(dx, dy);
}

PanelWindow::PanelWindow(const Panel& panel)
    : handle_(panel.handle),
      visible_(panel.def.rect.width, panel.def.rect.height),
      client_(new QWidget(this)) {
    setObjectName(QString::fromStdString(panel.def.constant));
    client_->setObjectName(QString::fromStdString(panel.def.constant + "_CLIENT"));
    setCentralWidget(client_);
    setFont(resource_font("NIDialog"));
    QPalette pal = client_->palette();
    const int bg = panel.def.background;
    // The colour is packed as 0xRRGGBB, so 0xC0C0C0 gives (192, 192, 192).
    pal.setColor(QPalette::Window, QColor((bg >> 16) & 0xFF, (bg >> 8) & 0xFF, bg & 0xFF));
    client_->setPalette(pal);
    client_->setAutoFillBackground(true);
    if (panel.menu_bar)
        build_menu_bar(panel);

    // `widgets_` and `labels_` grow in step, one entry per control in list order. Lookups by id -
    // 2 depend on this order matching the ids.
    for (const Control& c : panel.controls) {
        QWidget* w = make_control_widget(panel, c, client_);
        widgets_.push_back(w);
        labels_.push_back(make_control_label(panel, c, w, client_));
        if (!c.def->shortcut.empty()) {
            auto* key = new QShortcut(QKeySequence(QString::fromStdString(c.def->shortcut)), this);
            key->setContext(Qt::WindowShortcut);
            key->setObjectName(
                QString::fromStdString(panel.def.constant + "_" + c.def->constant + "_SHORTCUT"));
            const int ph = handle_;
            const int id = c.id;
            connect(key, &QShortcut::activated, this, [ph, id] {
                static_cast<void>(input_commit(ph, id));  // a dimmed button takes no key
            });
        }
    }
    // Runs only after every widget exists, because fitting one control reads the geometry of all
    // the others.
    for (const Control& c : panel.controls)
        settle(c);
    order_tab(panel);
    show_title(panel.title);
    place(panel);
}

void PanelWindow::order_tab(const Panel& panel) {
    std::vector<Rect> places;
    std::vector<QWidget*> takers;
    std::vector<Rect> frames;
    for (const Control& c : panel.controls) {
        // An id below 2 wraps to a huge index, fails the size check and is skipped.
        const auto index = static_cast<std::size_t>(c.id - 2);
        QWidget* w = index < widgets_.size() ? widgets_[index] : nullptr;
        if (w == nullptr)
            continue;
        // Decorations take no focus; `reading_order` uses their rectangles as frames that group
        // the controls.
        if (c.def->kind == ControlKind::Decoration) {
            frames.push_back(c.rect);
        } else {
            places.push_back(c.rect);
            takers.push_back(w);
        }
    }
    // `order` indexes `takers`. Each consecutive pair is chained, so fewer than two takers set
    // nothing.
    const std::vector<std::size_t> order = reading_order(places, frames);
    for (std::size_t k = 1; k < order.size(); ++k)
        QWidget::setTabOrder(takers[order[k - 1]], takers[order[k]]);
}

void PanelWindow::build_menu_bar(const Panel& panel) {
    auto* bar = new QMenuBar(this);
    bar->setObjectName(QString::fromStdString(panel.menu_bar->constant));
    bar->setNativeMenuBar(false);
    const std::string prefix = panel.menu_bar->constant + "_";
    const int ph = handle_;
    QMenu* menu = nullptr;
    for (const MenuEntry& e : panel.menu_bar->entries) {
        const QString text = QString::fromStdString(e.text);
        const QString name = QString::fromStdString(prefix + e.constant);
        // An entry that has items opens a drop-down, and the item entries after it go into that
        // menu.
        if (e.is_menu && e.has_items) {
            menu = bar->addMenu(text);
            menu->setObjectName(name);
            menu->menuAction()->setObjectName(name);
            continue;
        }
        QAction* action = nullptr;
        // A bar-level entry without items is a command on the bar itself and closes the current
        // menu. Items that follow it, or that come before any menu, get no action and are skipped.
        if (e.is_menu) {
            action = bar->addAction(text);  // a command on the bar itself
            menu = nullptr;
        } else if (menu != nullptr) {
            action = menu->addAction(text);
        }
        if (action == nullptr)
            continue;
        action->setObjectName(name);
        const int item = e.id;
        connect(action, &QAction::triggered, this, [ph, item] {
            static_cast<void>(input_menu(ph, item));  // every entry here can be picked
        });
    }
    setMenuBar(bar);
}

void PanelWindow::place(const Panel& panel) {
    // The window grows by the menu bar's height and moves up by the same amount, so the client
    // area keeps the resource's position. For example, top 200 with a 24-pixel bar puts the window
    // at 176.
    const int bar = panel.menu_bar ? menuBar()->sizeHint().height() : 0;
    setFixedSize(panel.rect.width, panel.rect.height + bar);
    setGeometry(panel.rect.left, panel.rect.top - bar, panel.rect.width, panel.rect.height + bar);
    keep_frame_on_screen();
    // The frame may still be unknown at this point, so it is checked again at the next expose.
    settle_on_expose_ = true;
}

void PanelWindow::keep_frame_on_screen() {
    // Margins are null until the window manager has framed the window. The last known frame is
    // used until then, and a real frame is stored for windows that come later.
    QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    if (frame.isNull())
        frame = known_frame();
    else
        known_frame() = frame;
    // If no screen lies under the window's centre, the widget's own screen is used; with neither,
    // the window is not moved.
    QScreen* s = QGuiApplication::screenAt(geometry().center());
    if (s == nullptr)
        s = screen();
    if (s == nullptr)
        return;
    const QRect want = keep_inside(geometry(), frame, s->availableGeometry());
    if (want != geometry())
        setGeometry(want);
}

void PanelWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // `windowHandle()` is null until the native window exists, so the filter is installed at the
    // first show and only once.
    if (!watching_window_ && windowHandle() != nullptr) {
        windowHandle()->installEventFilter(this);
        watching_window_ = true;
    }
}

bool PanelWindow::eventFilter(QObject* watched, QEvent* event) {
    // The first expose after a placement comes once the window manager has framed the window:
    // its frame is known then. Later exposes leave a window the operator moved where it is.
    if (watched == windowHandle() && event->type() == QEvent::Expose && settle_on_expose_ &&
        windowHandle()->isExposed()) {
        settle_on_expose_ = false;
        keep_frame_on_screen();
    }
    return QMainWindow::eventFilter(watched, event);
}

void PanelWindow::settle(const Control& c) {
    const auto index = static_cast<std::size_t>(c.id - 2);
    QWidget* w = index < widgets_.size() ? widgets_[index] : nullptr;
    if (w == nullptr)
        return;
    const QRect area(QPoint(0, 0), visible_);
    const QRect place(c.rect.left, c.rect.top, c.rect.width, c.rect.height);

    // Tab visits only what can be seen: a control below the visible area keeps its shortcut
    // key, but a focus that vanished there would let Space commit a button nobody sees.
    if (!w->property("veld_focus").isValid())
        w->setProperty("veld_focus", static_cast<int>(w->focusPolicy()));
    // A control of width 0 is judged by the widget's actual size instead.
    const QRect drawn = c.rect.width > 0 ? place : QRect(place.topLeft(), w->size());
    w->setFocusPolicy(area.contains(drawn.center())
                          ? static_cast<Qt::FocusPolicy>(w->property("veld_focus").toInt())
                          : Qt::NoFocus);

    // The geometry of every other widget, and of every other label, limits the room a text may
    // take. Decorations are kept apart as frames. This control's own label is left out, because
    // its whole index is skipped.
    std::vector<QRect> frames;
    std::vector<QRect> others;
    for (std::size_t i = 0; i < widgets_.size(); ++i) {
        if (widgets_[i] == nullptr || i == index)
            continue;
        if (widgets_[i]->property("veld_decoration").toBool())
            frames.push_back(widgets_[i]->geometry());
        else
            others.push_back(widgets_[i]->geometry());
        if (labels_[i] != nullptr)
            others.push_back(labels_[i]->geometry());
    }

    if (c.def->kind == ControlKind::TextMessage) {
        auto* label = static_cast<QLabel*>(w);
        const TextFit fit = fit_text(label->text(), resource_font(c.def->font), place,
                                     text_room(place, area, frames, others));
        label->setWordWrap(fit.wrap);
        if (label->font() != fit.font)
            label->setFont(fit.font);
        label->setGeometry(fit.rect);
    } else if (c.def->kind == ControlKind::TextBox) {
        // The controls drawn over the box's lower right corner (the debug panel's Close
        // button) leave its scroll bar whole above them.
        auto* log = static_cast<LogBox*>(w);
        const int bar_width = log->verticalScrollBar()->sizeHint().width();
        const QRect box = w->geometry();
        // The strip just inside the box's right frame where the scroll bar lies. Example: box
        // right 399, frame 1, bar 16 gives columns 383 to 398.
        const QRect bar_column(box.right() - log->frameWidth() - bar_width + 1, box.top(),
                               bar_width, box.height());
        int rows = 0;
        // Only widgets created after this box count; as later siblings they are drawn over it. Of
        // those, only ones that cross the bar's column in the box's lower half count.
        for (std::size_t i = index + 1; i < widgets_.size(); ++i) {
            const QWidget* over = widgets_[i];
            if (over == nullptr || over->property("veld_decoration").toBool() ||
                !over->geometry().intersects(bar_column) || over->y() <= box.center().y())
                continue;
            // Example: box bottom 299, frame 1, a control at y 280 gives 299 - 1 - 280 + 1 + 2 =
            // 21 rows. The largest value over all such controls is kept.
            rows = std::max(rows, box.bottom() - log->frameWidth() - over->y() + 1 + kBarGap);
        }
        log->keep_bar_clear_of_bottom(rows);
    }
}

void PanelWindow::show_panel_change(const Panel& panel, PanelChange change) {
    switch (change) {
        case PanelChange::Shown:
            // The frame is checked with the current estimate before the window shows, and again at
            // the first expose.
            keep_frame_on_screen();
            settle_on_expose_ = true;
            show();
            raise();
            activateWindow();
            break;
        case PanelChange::Hidden:
            hide();
            break;
        case PanelChange::Moved:
        case PanelChange::Attribute:
            // Placement is done in full again, fixed size included, because the rectangle or the
            // menu bar may have changed.
            place(panel);
            break;
        case PanelChange::Title:
            show_title(panel.title);
            break;
        case PanelChange::Loaded:
        case PanelChange::Discarding:
            break;
    }
}

void PanelWindow::show_control_change(const Control& c, ControlChange change, bool repaint_now) {
    const auto index = static_cast<std::size_t>(c.id - 2);
    // Ids outside the widget list, below 2 included, are ignored.
    if (index >= widgets_.size())
        return;
    show_control(widgets_[index], labels_[index], c, change, repaint_now);
    // A text message is fitted again after every change, since new text may need another font,
    // wrapping or rectangle.
    if (change == ControlChange::Attribute || c.def->kind == ControlKind::TextMessage)
        settle(c);
}

void PanelWindow::show_title(const std::string& title) {
    setWindowTitle(QString::fromStdString(title) + window_title_suffix());
}

void PanelWindow::closeEvent(QCloseEvent* event) {
    // The window stays open; the close box only reports the request to the run-time.
    event->ignore();
    static_cast<void>(input_close_box(handle_));  // the panel is loaded while its window exists
}

}  // namespace veld::rte
