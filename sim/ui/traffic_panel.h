#pragma once
// The tail of the traffic record: the last calls the program made on the bridges, one line
// each with time, operation, status and the bytes that went out or came in.

#include <QGroupBox>
#include <cstdint>
#include <vector>

#include "sim/ui/bench_snapshot.h"

class QLabel;
class QPlainTextEdit;

namespace veld::sim::ui {

/// Lines the tail keeps; older ones scroll away.
inline constexpr int kTrafficTailLines = 200;

class TrafficPanel final : public QGroupBox {
    Q_OBJECT
  public:
    explicit TrafficPanel(QWidget* parent = nullptr);
    /// Appends @p rows (oldest first) and shows @p total calls recorded in all.
    void append(const std::vector<TrafficRow>& rows, std::uint64_t total);
    /// @return how many lines of the tail are in view at once (at least 1).
    [[nodiscard]] int lines_in_view() const;

  private:
    void drop_oldest_beyond_tail();

    QPlainTextEdit* text_ = nullptr;
    QLabel* total_ = nullptr;
};

/// @return the line the tail shows for @p row.
[[nodiscard]] QString traffic_line(const TrafficRow& row);

}  // namespace veld::sim::ui
