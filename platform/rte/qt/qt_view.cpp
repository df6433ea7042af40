// The Qt view: windows for the panels, and the run-time's loop on Qt's event loop.
//
// Timers: one single-shot QTimer is armed for the earliest timer tick the model has due and
// fires the due ticks when it expires, unless a callback, a popup or a Delay is under way
// (nested Qt loops run timers too). A tick that falls due then waits, with nothing armed, until
// that work ends and wakes the view, which fires it and arms the next one: the program never
// polls while it waits. Input that reaches a widget while the program is busy is held back by
// the run-time and replayed as soon as it is idle.
#include "platform/rte/qt/qt_view.h"

#include <sys/prctl.h>

#include <QApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QSpacerItem>
#include <QTimer>
#include <QToolTip>
#include <map>
#include <memory>

#include "platform/rte/dispatch.h"
#include "platform/rte/qt/application.h"
#include "platform/rte/qt/control_widgets.h"
#include "platform/rte/qt/panel_window.h"
#include "platform/rte/signals.h"
#include "platform/rte/state.h"

namespace veld::rte {
namespace {

/// A message box wide enough for a window manager to show its whole title: a short message
/// would otherwise leave the title cut ("Res...Error"). Title bars use a bold face, often a
/// little larger than the dialog's, beside a window icon and three buttons, each about as wide
/// as the bar is high, and some padding.
class TitledMessageBox final : public QMessageBox {
  public:
    using QMessageBox::QMessageBox;

  protected:
    void showEvent(QShowEvent* event) override {
        // The box sizes itself to its texts as it is shown; the title is not among them. A
        // row of the title's width is added below them: the box takes the wider of that and
        // what its text needs, and the text keeps its own width and wrapping (a minimum width
        // on the text's label instead took the place of what the text needs, and cut it).
        auto* grid = qobject_cast<QGridLayout*>(layout());
        if (grid != nullptr && !widened_) {
            widened_ = true;
            QFont title = font();
            title.setBold(true);
            // The dialog font is sized in pixels or in points.
            if (title.pixelSize() > 0)
                title.setPixelSize(title.pixelSize() * 5 / 4);
            else
                title.setPointSizeF(title.pointSizeF() * 1.25);
            const QFontMetrics metrics(title);
            const QMargins margins = grid->contentsMargins();
            const int needed = metrics.horizontalAdvance(windowTitle()) + 8 * metrics.height() -
                               margins.left() - margins.right();
            grid->addItem(new QSpacerItem(needed, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                          grid->rowCount(), 0, 1, grid->columnCount());
        }
        QMessageBox::showEvent(event);
    }

    void resizeEvent(QResizeEvent* event) override {
        QMessageBox::resizeEvent(event);
        // At a fractional scale (150 %) the window's size may come back from the window system
        // a pixel narrower than the box asked for, and the text's column with it, cutting the
        // text's last letter: the box asks for that much more than it asked for before.
        auto* text = findChild<QLabel*>("qt_msgbox_label");
        if (text == nullptr || text->wordWrap())
            return;
        layout()->activate();
        const int short_by = text->minimumSizeHint().width() - text->width();
        if (short_by > 0)
            setFixedWidth(minimumWidth() + short_by);
    }

  private:
    bool widened_ = false;  ///< the title's row is in the layout
};

class QtView final : public View {
  public:
    bool start(char* argv[]) override {
        if (QApplication::instance() == nullptr) {
            argc_ = 0;
            static char fallback_name[] = "veld5170";
            static char* fallback_argv[] = {fallback_name, nullptr};
            argv_ = argv != nullptr && argv[0] != nullptr ? argv : fallback_argv;
            while (argv_[argc_] != nullptr && argc_ < 1000)
                ++argc_;
            app_ = start_qt_application(argc_, argv_);
        }
        // The program's waits are mandated minimums of a few milliseconds (3 ms before each
        // switch read-back, ten thousand of them in the loopback test). The kernel lets every
        // sleep and poll of a thread end up to 50 us late by default, which would add close to
        // 2 % to such a wait; this thread is woken on time instead. Refused, the default
        // slack stays, and the waits are only that much longer.
        static_cast<void>(prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL));
        // Tooltips speak in the panels' dialog font, not the desktop's.
        QToolTip::setFont(resource_font("NIDialog"));
        pump_ = std::make_unique<QTimer>();
        pump_->setSingleShot(true);
        pump_->setTimerType(Qt::PreciseTimer);
        QObject::connect(pump_.get(), &QTimer::timeout, [this] { on_pump(); });
        // From the start, not only once the event loop runs: a message box shown during
        // start-up must not keep a logout waiting.
        watch_signals();
        return true;
    }

    void stop() override {
        front_notifier_.reset();
        notifier_.reset();
        pump_.reset();
        windows_.clear();
        app_.reset();
    }

    void panel_changed(const Panel& panel, PanelChange change) override {
        if (change == PanelChange::Loaded) {
            windows_[panel.handle] = std::make_unique<PanelWindow>(panel);
            return;
        }
        const auto it = windows_.find(panel.handle);
        if (it == windows_.end())
            return;
        if (change == PanelChange::Discarding) {
            windows_.erase(it);
            return;
        }
        it->second->show_panel_change(panel, change);
    }

    void control_changed(const Panel& panel, const Control& control,
                         ControlChange change) override {
        const auto it = windows_.find(panel.handle);
        if (it == windows_.end())
            return;
        // A callback that is still running shows what it writes at once.
        it->second->show_control_change(control, change, busy());
    }

    void run() override {
        watch_signals();
        QEventLoop loop;
        loop_ = &loop;
        arm();
        if (!state().quit_requested)
            loop.exec();
        loop_ = nullptr;
        pump_->stop();
    }

    void wake() override {
        if (state().quit_requested) {
            if (loop_ != nullptr)
                loop_->quit();
            return;
        }
        // Outside the event loop (the program's start-up code) nothing else would run what
        // was held back: a quit signal that dismissed a start-up message box is handled the
        // moment the box closes, before the program goes on to the board.
        if (loop_ == nullptr && !busy()) {
            run_deferred();
            return;
        }
        if (has_deferred() && !drain_posted_) {
            drain_posted_ = true;
            QTimer::singleShot(0, [this] {
                drain_posted_ = false;
                run_deferred();
            });
        }
        arm();
    }

    void popup(const char* title, const char* message) override {
        // Centred on the panel the operator works in; when none is active (at start-up, or
        // with another window of the process in front), on the first panel shown.
        QWidget* parent = nullptr;
        for (const auto& [handle, window] : windows_) {
            if (window->isActiveWindow())
                parent = window.get();
        }
        for (auto it = windows_.begin(); parent == nullptr && it != windows_.end(); ++it) {
            if (it->second->isVisible())
                parent = it->second.get();
        }
        TitledMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(title),
                             QString::fromUtf8(message), QMessageBox::Ok, parent);
        box.setObjectName("MessagePopup");
        box.setFont(resource_font("NIDialog"));
        box.setWindowModality(Qt::ApplicationModal);
        open_popup_ = &box;
        box.exec();
        open_popup_ = nullptr;
    }

    void delay(Duration d) override {
        const Duration deadline = clock().now() + d;
        // What the callback wrote, and any window waiting to be drawn, is painted first.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // A window refreshed by a timer just now (the Virtual bench's) asked to be drawn: it is
        // drawn here, inside the wait, rather than after it, where it would lengthen the work.
        QCoreApplication::sendPostedEvents();
        if (clock().is_virtual()) {
            // Tests on virtual time: the time passes at once.
            clock().sleep_for(deadline - clock().now());
            return;
        }
        // Paint, expose and the desktop's pings are served; input waits in Qt's queue, and
        // the run-time refuses timers, close boxes and signals while it is busy. Qt's timers
        // count whole milliseconds and may fire late, and a window drawn near the end would
        // overrun the wait: the last one to two milliseconds are slept instead, to the
        // deadline. A short wait (the 3 ms of each switch read-back) is slept whole: a nested
        // loop would cost a wake-up and more work than the few milliseconds it could serve.
        if (deadline - clock().now() < kShortestServedWait) {
            clock().sleep_for(deadline - clock().now());
            return;
        }
        for (auto ms = whole_ms_before(deadline); ms > 0; ms = whole_ms_before(deadline)) {
            QEventLoop wait;
            QTimer timer;
            timer.setSingleShot(true);
            timer.setTimerType(Qt::PreciseTimer);
            QObject::connect(&timer, &QTimer::timeout, &wait, &QEventLoop::quit);
            timer.start(static_cast<int>(std::min<long long>(ms, 1000)));
            wait.exec(QEventLoop::ExcludeUserInputEvents);
        }
        clock().sleep_for(deadline - clock().now());
    }

    void take_input() override {
        // Input events reach the widgets, which hand them to the run-time: held back. Timers
        // are left for the program's waits: a window refreshed on a timer here (the Virtual
        // bench's) would add its drawing to the work instead of drawing inside a wait.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::X11ExcludeTimers);
    }

    void watch_front_requests(const FrontRequests& requests, int panel) override {
        front_notifier_.reset();
        if (requests.fd < 0 || requests.take == nullptr)
            return;
        front_notifier_ = std::make_unique<QSocketNotifier>(requests.fd, QSocketNotifier::Read);
        QObject::connect(front_notifier_.get(), &QSocketNotifier::activated,
                         [this, requests, panel] {
                             if (requests.take(requests.fd))
                                 bring_to_front(panel);
                         });
    }

    void set_title_suffix(const char* suffix) {
        window_title_suffix() = QString::fromUtf8(suffix != nullptr ? suffix : "");
        for (const auto& [handle, window] : windows_) {
            const Panel* panel = find_panel(handle);
            if (panel != nullptr)
                window->show_title(panel->title);
        }
    }

    QWidget* window(int panel) {
        const auto it = windows_.find(panel);
        return it == windows_.end() ? nullptr : it->second.get();
    }

  private:
    /// Waits shorter than this are slept, with no event loop of their own.
    static constexpr Duration kShortestServedWait = std::chrono::milliseconds(5);

    /// @return whole milliseconds from now to one millisecond before @p deadline (0 if none).
    static long long whole_ms_before(Duration deadline) {
        const Duration left = deadline - clock().now();
        return std::chrono::floor<std::chrono::milliseconds>(left).count() - 1;
    }

    void arm() {
        if (loop_ == nullptr || pump_ == nullptr)
            return;
        const Duration due = next_timer_due();
        if (due == Duration::max()) {
            pump_->stop();
            return;
        }
        const Duration left = due - clock().now();
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        pump_->start(static_cast<int>(std::clamp<long long>(ms, 0, 60'000)));
    }

    void on_pump() {
        // Busy: the ticks wait for the end of the work, which wakes the view and arms again.
        if (busy())
            return;
        fire_due_timers();
        arm();
    }

    void bring_to_front(int panel) {
        QWidget* w = window(panel);
        if (w == nullptr || !w->isVisible())
            return;
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        w->raise();
        w->activateWindow();
        // A message box that is up waits for an answer: it stays in front of its window.
        if (open_popup_ != nullptr) {
            open_popup_->raise();
            open_popup_->activateWindow();
        }
    }

    void watch_signals() {
        const int fd = quit_signal_fd();
        if (fd < 0 || notifier_)
            return;
        notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            if (!take_quit_signal_woken())
                return;
            // Nobody is left to answer a message box when the session ends: it is dismissed,
            // so that the callback that showed it finishes and the exit sequence can run.
            if (open_popup_ != nullptr)
                open_popup_->reject();
            when_idle([] { deliver_quit_signal(); }, {InputKind::QuitSignal, 0, 0});
        });
    }

    int argc_ = 0;
    char** argv_ = nullptr;
    std::unique_ptr<QApplication> app_;
    std::unique_ptr<QTimer> pump_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QSocketNotifier> front_notifier_;  ///< requests to come to the front
    std::map<int, std::unique_ptr<PanelWindow>> windows_;
    QEventLoop* loop_ = nullptr;
    bool drain_posted_ = false;
    QMessageBox* open_popup_ = nullptr;  ///< the message box being shown, if any
};

QtView& qt_view() {
    static QtView view;
    return view;
}

}  // namespace

void UseQtView() {
    use_view(&qt_view());
}

void SetWindowTitleSuffix(const char* suffix) {
    qt_view().set_title_suffix(suffix);
}

QWidget* qt_panel_window(int panel) {
    return qt_view().window(panel);
}

}  // namespace veld::rte
