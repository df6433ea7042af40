#include "sim/ui/bench_window.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <optional>

#include "platform/clock/clock.h"
#include "sim/ui/bench_reader.h"
#include "sim/ui/generator_panel.h"
#include "sim/ui/pins_panel.h"
#include "sim/ui/switch_panel.h"
#include "sim/ui/traffic_panel.h"

namespace veld::sim::ui {

BenchWindow::BenchWindow(Bench& bench, QWidget* parent) : QWidget(parent), bench_(bench) {
    setObjectName("virtual_bench");
    setWindowTitle(tr("Virtual bench - VELD_5170-EV (virtual board)"));

    // The panels scroll inside the window where the screen is smaller than they are; the
    // status line stays in sight below them.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("bench_scroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    content->setObjectName("bench_content");
    bridges_ = new BridgesPanel(content);
    faults_ = new FaultsPanel(content);
    switch_ = new SwitchPanel(content);
    generator_ = new GeneratorPanel(content);
    pins_ = new PinsPanel(content);
    traffic_ = new TrafficPanel(content);
    status_ = new QLabel(this);
    status_->setObjectName("bench_status");
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(scroll, 1);
    outer->addWidget(status_);

    auto* grid = new QGridLayout(content);
    grid->addWidget(bridges_, 0, 0, 2, 1);
    grid->addWidget(switch_, 0, 1);
    grid->addWidget(generator_, 1, 1);
    grid->addWidget(faults_, 2, 0);
    grid->addWidget(pins_, 2, 1);
    grid->addWidget(traffic_, 3, 0, 1, 2);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(0, 1);
    scroll->setWidget(content);

    connect(bridges_, &BridgesPanel::selection_changed, this, [this](int id) {
        if (id >= 0 && id != watched_) {
            watched_ = id;
            refresh();
        }
    });
    connect(bridges_, &BridgesPanel::plug_requested, this, [this](int id) {
        bench_.plug(id);
        note(tr("Plugged in %1").arg(bridge_name(id)));
        refresh();
    });
    connect(bridges_, &BridgesPanel::unplug_requested, this, [this](int id) {
        bench_.unplug(id);
        note(tr("Unplugged %1").arg(bridge_name(id)));
        refresh();
    });
    connect(bridges_, &BridgesPanel::remove_requested, this, [this](int id) {
        const QString name = bridge_name(id);
        const bool tracing = bench_.tracing();
        bench_.remove_bridge(id);
        note(tracing && !bench_.tracing() ? tr("Removed %1; the pin trace has ended").arg(name)
                                          : tr("Removed %1").arg(name));
        refresh();
    });
    connect(bridges_, &BridgesPanel::add_requested, this, &BenchWindow::add_bridge);
    connect(switch_, &SwitchPanel::supply_requested, this, [this](bool on) {
        bench_.set_switch_supply(watched_, on);
        note(on ? tr("Switch side of %1 powered: its register starts at 0x00")
                      .arg(bridge_name(watched_))
                : tr("Switch side of %1 without supply").arg(bridge_name(watched_)));
        refresh();
    });
    connect(faults_, &FaultsPanel::inject, this, &BenchWindow::arm);
    connect(faults_, &FaultsPanel::clear_requested, this, [this] {
        bench_.faults().clear();
        armed_.clear();
        note(tr("Every fault disarmed"));
    });

    observer_ = bench_.traffic().add_observer([this](const TrafficEntry& e) { on_traffic(e); });
    // The window is drawn when something changed, never on a clock of its own: a bridge call
    // (the traffic observer) asks for a refresh within kBenchRefreshMs, and the bench's next
    // timed event (a bench file's plug or unplug) wakes the program when it falls due. Closed,
    // the window is not drawn at all. At rest the program then wakes only for its own timers:
    // a refresh ten times a second was most of the training copy's wake-ups.
    timer_ = new QTimer(this);
    timer_->setObjectName("bench_refresh");
    timer_->setSingleShot(true);
    timer_->setInterval(kBenchRefreshMs);
    connect(timer_, &QTimer::timeout, this, [this] {
        bench_.poll();
        refresh();
    });
    event_timer_ = new QTimer(this);
    event_timer_->setObjectName("bench_next_event");
    event_timer_->setSingleShot(true);
    connect(event_timer_, &QTimer::timeout, this, [this] {
        bench_.poll();
        if (isVisible())
            refresh();
        arm_next_event();
    });
    note(tr("Ready. Closed, this window comes back with %1.").arg(kBenchShortcut));
    refresh();
    arm_next_event();
}

void BenchWindow::showEvent(QShowEvent* event) {
    // What happened while it was hidden is drawn before the window shows.
    bench_.poll();
    refresh();
    arm_next_event();
    QWidget::showEvent(event);
}

void BenchWindow::hideEvent(QHideEvent* event) {
    timer_->stop();
    QWidget::hideEvent(event);
}

void BenchWindow::arm_next_event() {
    const std::optional<Duration> next = bench_.next_event();
    if (!next) {
        event_timer_->stop();
        return;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*next - clock().now()).count();
    event_timer_->start(static_cast<int>(std::clamp<long long>(ms, 0, 60'000)));
}

BenchWindow::~BenchWindow() {
    bench_.traffic().remove_observer(observer_);
}

QSize BenchWindow::sizeHint() const {
    // The whole of the panels, without scroll bars, where the screen has room for it.
    const auto* scroll = findChild<const QScrollArea*>("bench_scroll");
    const QMargins m = contentsMargins() + layout()->contentsMargins();
    const QSize panels = scroll->widget()->sizeHint();
    return {panels.width() + m.left() + m.right(), panels.height() + layout()->spacing() +
                                                       status_->sizeHint().height() + m.top() +
                                                       m.bottom()};
}

void BenchWindow::on_traffic(const TrafficEntry& entry) {
    pending_.push_back(traffic_row(entry, bench_.traffic().start()));
    if (pending_.size() > static_cast<std::size_t>(kTrafficTailLines)) {
        pending_.pop_front();
        ++dropped_;
    }
    // The call may have changed the board: drawn at the next refresh, not now.
    if (isVisible() && !timer_->isActive())
        timer_->start();
}

void BenchWindow::refresh() {
    if (bench_.bridge(watched_) == nullptr) {
        const std::vector<BridgeId> ids = bench_.bridge_ids();
        watched_ = bench_.board_bridge().value_or(ids.empty() ? -1 : ids.front());
    }
    bridges_->show_bridges(read_bridges(bench_), watched_);
    // Only what changed is drawn: at rest nothing is.
    const BoardView board = read_board(bench_, watched_);
    if (!board_drawn_ || board != board_shown_) {
        switch_->show_switches(board);
        generator_->show_generator(board);
        pins_->show_pins(board);
        board_shown_ = board;
        board_drawn_ = true;
    }

    std::vector<TrafficRow> rows(pending_.begin(), pending_.end());
    pending_.clear();
    const std::uint64_t total = bench_.traffic().total();
    traffic_->append(rows, total);
    // While more calls come between two refreshes than the tail shows at once (the loopback
    // test's burst), they scroll past faster than anyone reads them: the window is drawn
    // four times a second instead of ten. Each drawing is a round trip to the X server, and
    // in veld5170-sim it falls inside the program's 3 ms waits, which it would lengthen.
    const bool burst = total - drawn_total_ > static_cast<std::uint64_t>(traffic_->lines_in_view());
    drawn_total_ = total;
    const int interval = burst ? kBenchBusyRefreshMs : kBenchRefreshMs;
    if (timer_ != nullptr && timer_->interval() != interval)
        timer_->setInterval(interval);

    // A rule armed here fires once; after that it no longer counts as armed.
    std::erase_if(armed_, [this](int id) { return bench_.faults().fired(id) > 0; });
    faults_->show_pending(armed_.size());
}

void BenchWindow::add_bridge(NewBridge kind) {
    ++added_;
    BridgeSpec spec;
    switch (kind) {
        case NewBridge::Board:
            spec.serial = QString("TV5170B%1").arg(added_).toStdString();
            break;
        case NewBridge::PlainSerial:
            spec.description = "USB Serial";
            spec.serial = QString("FT5IM%1").arg(added_, 3, 10, QChar('0')).toStdString();
            spec.board = false;
            break;
        case NewBridge::DualChannel:
            spec.description = "Dual RS232-HS";
            spec.serial = QString("FT2D%1").arg(added_, 3, 10, QChar('0')).toStdString();
            spec.type = FT_DEVICE_2232H;
            spec.board = false;
            break;
    }
    const BridgeId id = bench_.add_bridge(spec);
    note(tr("Added %1").arg(bridge_name(id)));
    refresh();
}

void BenchWindow::arm(const FaultRequest& request) {
    FaultRule rule;
    rule.times = 1;
    QString what;
    switch (request.action) {
        case FaultAction::FailWrite:
        case FaultAction::FailRead:
            rule.op = request.action == FaultAction::FailWrite ? "FT_Write" : "FT_Read";
            rule.kind = FaultKind::Fail;
            rule.status = request.status;
            what = tr("next %1 fails with %2")
                       .arg(QString::fromStdString(rule.op), FT_StatusName(request.status));
            break;
        case FaultAction::ShortRead:
            rule.op = "FT_Read";
            rule.kind = FaultKind::ShortRead;
            rule.limit = request.limit;
            what = tr("next FT_Read delivers at most %1 bytes").arg(request.limit);
            break;
        case FaultAction::StrayBytes:
            rule.kind = FaultKind::StrayBytes;
            rule.bytes = request.bytes;
            what = tr("%1 stray bytes before the next call").arg(request.bytes.size());
            break;
        case FaultAction::BadCommand:
            rule.kind = FaultKind::BadCommand;
            what = tr("bad-command reply (0xFA 0x%1) before the next call")
                       .arg(rule.opcode, 2, 16, QChar('0'));
            break;
        case FaultAction::UnplugMidOperation:
            rule.kind = FaultKind::Unplug;
            what = tr("the bridge is pulled during the next call");
            break;
        case FaultAction::Flatline: {
            PrbsGenerator* gen = bench_.generator(watched_);
            if (gen == nullptr) {
                note(tr("The watched bridge carries no generator"));
                return;
            }
            gen->flatline();
            note(tr("Generator stopped (flatline) until its next reset"));
            refresh();
            return;
        }
    }
    armed_.push_back(bench_.faults().add(rule));
    note(tr("Armed: %1").arg(what));
    refresh();
}

QString BenchWindow::bridge_name(BridgeId id) const {
    const Bridge* b = bench_.bridge(id);
    if (b == nullptr)
        return tr("bridge %1").arg(id);
    return QString("\"%1\" (%2)")
        .arg(QString::fromStdString(b->spec().description),
             QString::fromStdString(b->spec().serial));
}

void BenchWindow::note(const QString& text) {
    status_->setText(bench_.tracing() ? text + tr("   (recording a pin trace)") : text);
}

}  // namespace veld::sim::ui
