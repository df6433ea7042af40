#include "platform/rte/qt/panel_window.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QMenuBar>
#include <QShortcut>

#include "platform/rte/input.h"
#include "platform/rte/qt/control_widgets.h"

namespace veld::rte {

PanelWindow::PanelWindow(const Panel& panel) : handle_(panel.handle), client_(new QWidget(this)) {
    setObjectName(QString::fromStdString(panel.def.constant));
    client_->setObjectName(QString::fromStdString(panel.def.constant + "_CLIENT"));
    setCentralWidget(client_);
    setFont(resource_font("NIDialog"));
    QPalette pal = client_->palette();
    const int bg = panel.def.background;
    pal.setColor(QPalette::Window, QColor((bg >> 16) & 0xFF, (bg >> 8) & 0xFF, bg & 0xFF));
    client_->setPalette(pal);
    client_->setAutoFillBackground(true);
    if (panel.menu_bar)
        build_menu_bar(panel);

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
    setWindowTitle(QString::fromStdString(panel.title));
    place(panel);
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
        if (e.is_menu && e.has_items) {
            menu = bar->addMenu(text);
            menu->setObjectName(name);
            menu->menuAction()->setObjectName(name);
            continue;
        }
        QAction* action = nullptr;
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
    const int bar = panel.menu_bar ? menuBar()->sizeHint().height() : 0;
    setFixedSize(panel.rect.width, panel.rect.height + bar);
    setGeometry(panel.rect.left, panel.rect.top - bar, panel.rect.width, panel.rect.height + bar);
}

void PanelWindow::show_panel_change(const Panel& panel, PanelChange change) {
    switch (change) {
        case PanelChange::Shown:
            show();
            raise();
            activateWindow();
            break;
        case PanelChange::Hidden:
            hide();
            break;
        case PanelChange::Moved:
        case PanelChange::Attribute:
            place(panel);
            break;
        case PanelChange::Title:
            setWindowTitle(QString::fromStdString(panel.title));
            break;
        case PanelChange::Loaded:
        case PanelChange::Discarding:
            break;
    }
}

void PanelWindow::show_control_change(const Control& c, ControlChange change, bool repaint_now) {
    const auto index = static_cast<std::size_t>(c.id - 2);
    if (index >= widgets_.size())
        return;
    show_control(widgets_[index], labels_[index], c, change, repaint_now);
}

void PanelWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    static_cast<void>(input_close_box(handle_));  // the panel is loaded while its window exists
}

}  // namespace veld::rte
