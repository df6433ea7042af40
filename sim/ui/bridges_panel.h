#pragma once
// The bridges on the bench, in enumeration order, with the buttons that plug, unplug, add and
// remove them. The selected bridge is the one the other panels watch.

#include <QGroupBox>
#include <vector>

#include "sim/ui/bench_snapshot.h"

class QComboBox;
class QPushButton;
class QTableWidget;

namespace veld::sim::ui {

/// Bridges the Add button puts on the bench.
enum class NewBridge {
    Board,        ///< an FT232H "VELD_5170-EV" carrying a board
    PlainSerial,  ///< an FT232H "USB Serial" with nothing on it
    DualChannel,  ///< an FT2232H "Dual RS232-HS", two channels, nothing on them
};

class BridgesPanel final : public QGroupBox {
    Q_OBJECT
  public:
    explicit BridgesPanel(QWidget* parent = nullptr);
    /// Shows @p rows and keeps the selection on the same bridge where it still exists;
    /// @p watched selects a bridge when none is selected.
    void show_bridges(const std::vector<BridgeRow>& rows, int watched);
    /// @return the selected bridge's id, or -1.
    [[nodiscard]] int selected() const;

  Q_SIGNALS:
    void plug_requested(int id);
    void unplug_requested(int id);
    void remove_requested(int id);
    void add_requested(veld::sim::ui::NewBridge kind);
    void selection_changed(int id);

  private:
    void update_buttons();

    QTableWidget* table_ = nullptr;
    QPushButton* plug_ = nullptr;
    QPushButton* unplug_ = nullptr;
    QPushButton* remove_ = nullptr;
    QComboBox* kind_ = nullptr;
    QPushButton* add_ = nullptr;
    std::vector<BridgeRow> rows_;
};

}  // namespace veld::sim::ui
