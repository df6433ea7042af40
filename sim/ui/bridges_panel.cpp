/*
 * Shows the bench's bridges in a read-only table where one row at a time can be selected, and
 * turns button clicks into signals carrying either the selected bridge's id or the kind of bridge
 * to add; it never changes the bench itself. show_bridges takes a fresh list of rows, skips the
 * rebuild when nothing differs, and otherwise rewrites every cell while keeping the selection on
 * the same bridge id. rows_ matches the table row for row, so selected() can map the current row
 * back to an id, and update_buttons enables plug, unplug and remove from that bridge's state.
 */
#include "sim/ui/bridges_panel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

namespace veld::sim::ui {
namespace {

enum Column { kDescription, kSerial, kType, kBoard, kState, kColumns };

// Compares the lists field by field in order, so a reordering counts as a change just like any
// changed field. Two empty lists are equal, so a refresh with nothing new leaves the table and its
// selection untouched.
bool same_rows(const std::vector<BridgeRow>& a, const std::vector<BridgeRow>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const BridgeRow& x = a[i];
        const BridgeRow& y = b[i];
        if (x.id != y.id || x.description != y.description || x.serial != y.serial ||
            x.type != y.type || x.plugged != y.plugged || x.carries_board != y.carries_board ||
            x.open != y.open) {
            return false;
        }
    }
    return true;
}

// "unplugged" takes precedence over the open flag: a bridge shows as open only while it is
// plugged.
QString state_text(const BridgeRow& row) {
    if (!row.plugged)
        return QObject::tr("unplugged");
    return row.open ? QObject::tr("plugged, open") : QObject::tr("plugged");
}

}  // namespace

BridgesPanel::BridgesPanel(QWidget* parent) : QGroupBox(tr("Bridges on the bench"), parent) {
    setObjectName("bridges_panel");
    table_ = new QTableWidget(0, kColumns, this);
    table_->setObjectName("bridge_table");
    table_->setHorizontalHeaderLabels(
        {tr("Description"), tr("Serial"), tr("Type"), tr("Board"), tr("State")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setSectionResizeMode(kDescription, QHeaderView::Stretch);
    table_->setMinimumHeight(110);

    plug_ = new QPushButton(tr("Plug in"), this);
    plug_->setObjectName("plug_button");
    unplug_ = new QPushButton(tr("Unplug"), this);
    unplug_->setObjectName("unplug_button");
    remove_ = new QPushButton(tr("Remove"), this);
    remove_->setObjectName("remove_button");
    kind_ = new QComboBox(this);
    kind_->setObjectName("add_kind");
    kind_->addItem(tr("FT232H with a VELD_5170-EV board"), static_cast<int>(NewBridge::Board));
    kind_->addItem(tr("FT232H \"USB Serial\", no board"), static_cast<int>(NewBridge::PlainSerial));
    kind_->addItem(tr("FT2232H, two channels, no board"), static_cast<int>(NewBridge::DualChannel));
    add_ = new QPushButton(tr("Add"), this);
    add_->setObjectName("add_button");

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(plug_);
    buttons->addWidget(unplug_);
    buttons->addWidget(remove_);
    buttons->addSpacing(16);
    buttons->addWidget(kind_, 1);
    buttons->addWidget(add_);
    auto* column = new QVBoxLayout(this);
    column->addWidget(table_, 1);
    column->addLayout(buttons);

    connect(plug_, &QPushButton::clicked, this, [this] { Q_EMIT plug_requested(selected()); });
    connect(unplug_, &QPushButton::clicked, this, [this] { Q_EMIT unplug_requested(selected()); });
    connect(remove_, &QPushButton::clicked, this, [this] { Q_EMIT remove_requested(selected()); });
    connect(add_, &QPushButton::clicked, this,
            [this] { Q_EMIT add_requested(static_cast<NewBridge>(kind_->currentData().toInt())); });
    connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
        update_buttons();
        Q_EMIT selection_changed(selected());
    });
    update_buttons();
}

int BridgesPanel::selected() const {
    const int row = table_->currentRow();
    const QList<QTableWidgetItem*> chosen = table_->selectedItems();
    // An empty selection yields -1 even when currentRow is still set. The size check also yields
    // -1 for a table row that has no entry in rows_.
    if (chosen.isEmpty() || row < 0 || static_cast<std::size_t>(row) >= rows_.size())
        return -1;
    return rows_[static_cast<std::size_t>(row)].id;
}

void BridgesPanel::show_bridges(const std::vector<BridgeRow>& rows, int watched) {
    if (same_rows(rows, rows_))
        return;
    // The id to keep is read before rows_ is replaced. Example: with id 3 selected and watched 5,
    // bridge 3 stays selected if it is still listed. With nothing selected, bridge 5 is selected.
    // If the kept id is gone, the selection is cleared.
    const int keep = selected() >= 0 ? selected() : watched;
    // Blocks the table's signals during the rebuild and reselection, so itemSelectionChanged does
    // not fire for each intermediate state. The buttons and selection_changed are instead updated
    // once at the end.
    const QSignalBlocker quiet(table_);
    rows_ = rows;
    table_->setRowCount(static_cast<int>(rows.size()));
    int keep_row = -1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const BridgeRow& b = rows[i];
        const int r = static_cast<int>(i);
        const QStringList cells{QString::fromStdString(b.description),
                                QString::fromStdString(b.serial), QString::fromStdString(b.type),
                                b.carries_board ? tr("yes") : tr("-"), state_text(b)};
        for (int c = 0; c < kColumns; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // An unplugged bridge is greyed in every column, using the palette's disabled text
            // colour.
            if (!b.plugged)
                item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
            table_->setItem(r, c, item);
        }
        if (b.id == keep)
            keep_row = r;
    }
    if (keep_row >= 0) {
        table_->selectRow(keep_row);
    } else {
        table_->clearSelection();
    }
    update_buttons();
    // Emitted even when the selected id did not change, because the blocker suppressed the table's
    // own selection signal.
    Q_EMIT selection_changed(selected());
}

void BridgesPanel::update_buttons() {
    const int id = selected();
    const BridgeRow* row = nullptr;
    // For -1, or an id not in rows_, row stays null and all three buttons are disabled.
    for (const BridgeRow& b : rows_) {
        if (b.id == id)
            row = &b;
    }
    plug_->setEnabled(row != nullptr && !row->plugged);
    unplug_->setEnabled(row != nullptr && row->plugged);
    remove_->setEnabled(row != nullptr);
}

}  // namespace veld::sim::ui
