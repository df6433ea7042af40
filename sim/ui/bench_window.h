#pragma once
// The Virtual bench window: the bridges on the bench with plug, unplug, add and remove; the
// common faults, armed for the next call; and, live, the switch outputs, the generator, the
// watched bridge's lines and the tail of the traffic record.
//
// It runs on the program's one thread and steers the virtual board only through its control
// API: it never makes a bridge call itself, so the traffic record holds the program's calls
// alone. The traffic observer only queues rows; a timer draws them, so a burst of calls (the
// diagnostic's thousands of frames) costs the program no painting.

#include <QWidget>
#include <cstdint>
#include <deque>
#include <vector>

#include "sim/bench.h"
#include "sim/ui/bench_snapshot.h"
#include "sim/ui/bridges_panel.h"
#include "sim/ui/faults_panel.h"

class QLabel;
class QTimer;

namespace veld::sim::ui {

class GeneratorPanel;
class PinsPanel;
class SwitchPanel;
class TrafficPanel;

/// Brings the window back after it was closed, from any of the program's windows.
inline constexpr char kBenchShortcut[] = "Ctrl+B";

/// Longest time from a bridge call to the refresh that draws it, while the window is shown.
inline constexpr int kBenchRefreshMs = 100;
/// The same while calls come faster than the traffic tail can show them.
inline constexpr int kBenchBusyRefreshMs = 250;

class BenchWindow final : public QWidget {
    Q_OBJECT
  public:
    /// @param bench the bench to show and steer (not owned; it must outlive the window).
    explicit BenchWindow(Bench& bench, QWidget* parent = nullptr);
    ~BenchWindow() override;
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;

    /// The size that shows every panel without scrolling.
    [[nodiscard]] QSize sizeHint() const override;
    /// Draws the bench as it is now (the timer calls it; tests may call it directly).
    void refresh();
    /// @return the bridge the switch, generator and pin panels show, or -1.
    [[nodiscard]] BridgeId watched() const { return watched_; }

  protected:
    /// Shown: drawn at once, then after each change. Hidden: not drawn.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void on_traffic(const TrafficEntry& entry);
    /// Wakes the program when the bench's next timed event falls due.
    void arm_next_event();
    void add_bridge(NewBridge kind);
    void arm(const FaultRequest& request);
    void note(const QString& text);
    /// @return the bridge's description and serial, as the user knows it.
    [[nodiscard]] QString bridge_name(BridgeId id) const;

    Bench& bench_;
    int observer_ = 0;
    BridgeId watched_ = -1;
    std::deque<TrafficRow> pending_;  ///< rows not drawn yet, at most the tail's length
    std::uint64_t dropped_ = 0;       ///< rows that scrolled away before they were drawn
    std::uint64_t drawn_total_ = 0;   ///< calls recorded at the last refresh
    std::vector<int> armed_;          ///< fault rules armed from this window
    int added_ = 0;                   ///< bridges added from this window, for their serials

    BridgesPanel* bridges_ = nullptr;
    FaultsPanel* faults_ = nullptr;
    SwitchPanel* switch_ = nullptr;
    GeneratorPanel* generator_ = nullptr;
    PinsPanel* pins_ = nullptr;
    TrafficPanel* traffic_ = nullptr;
    QLabel* status_ = nullptr;
    QTimer* timer_ = nullptr;
    QTimer* event_timer_ = nullptr;  ///< the bench's next timed event
    BoardView board_shown_;          ///< what the switch, generator and pin panels show
    bool board_drawn_ = false;       ///< board_shown_ has been drawn once
};

}  // namespace veld::sim::ui
