/*
 * Finds a part of the screen for the bench window and shows it there. place_bench_window collects
 * the rectangles the program's panels take, frames included (main and help where they are, debug
 * where it will open), and asks largest_free_area for room in falling order of preference.
 * show_bench_window then hooks a filter that, once the window manager has framed the window, pulls
 * its frame back onto the screen. open_bench_window runs both, then gives the main panel a
 * shortcut, made once, that brings the window back.
 */
#include "sim/ui/bench_place.h"

#include <QApplication>
#include <QEvent>
#include <QMargins>
#include <QScreen>
#include <QShortcut>
#include <QWidget>
#include <QWindow>

#include "platform/rte/qt/panel_window.h"
#include "sim/ui/bench_window.h"

namespace veld::sim::ui {
namespace {

/// The frame a window manager typically draws, for windows it has not framed yet.
constexpr QMargins kTypicalFrame(4, 28, 4, 4);
/// Space kept between the bench window and the program's panels.
constexpr int kBenchGap = 8;

QWidget* program_window(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name)
            return w;
    return nullptr;
}

// A window that is not framed yet reports null margins; kTypicalFrame is used instead, so that
// title bars are still counted as taken.
QMargins frame_of(QWidget* w) {
    const QMargins m =
        w->windowHandle() != nullptr ? w->windowHandle()->frameMargins() : QMargins();
    return m.isNull() ? kTypicalFrame : m;
}

void place_bench_window(QWidget& bench_window, QPoint debug_opens) {
    QWidget* main = program_window("PANELMAIN");
    QScreen* screen = main != nullptr ? main->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    std::vector<QRect> beside_main;
    if (main != nullptr)
        beside_main.push_back(main->geometry().marginsAdded(frame_of(main)));
    std::vector<QRect> taken = beside_main;
    if (QWidget* help = program_window("PANELHELP"))
        taken.push_back(help->geometry().marginsAdded(frame_of(help)));
    // The debug panel counts where it will open, at debug_opens with its current size, not where
    // it is now.
    if (QWidget* debug = program_window("PANELDEBUG")) {
        // The debug panel has no menu bar: its client area is the whole window.
        const QRect opened(debug_opens, debug->size());
        taken.push_back(opened.marginsAdded(frame_of(debug)));
    }
    const QMargins frame = main != nullptr ? frame_of(main) : kTypicalFrame;
    const QRect screen_area = screen->availableGeometry();
    const QSize whole = bench_window.sizeHint().grownBy(frame);
    // First, room for the whole window clear of every panel; then room for it clear of the main
    // window alone, over where help and debug open; then the largest part clear of every panel,
    // whatever its size; last, the whole available screen.
    QRect room = largest_free_area(screen_area, taken, kBenchGap, whole);
    if (room.isEmpty())
        room = largest_free_area(screen_area, beside_main, kBenchGap, whole);
    if (room.isEmpty())
        room = largest_free_area(screen_area, taken, kBenchGap);
    if (room.isEmpty())
        room = screen_area;
    // The rooms were sized with the frame, but setGeometry takes the client area, so the frame
    // comes off; the size is bounded to the room, and the panels scroll inside.
    room = room.marginsRemoved(frame);
    const QSize size = bench_window.sizeHint().boundedTo(room.size());
    bench_window.setGeometry(QRect(room.topLeft(), size));
}

/// Once the window manager has framed the bench window, keeps its frame on the screen.
class KeepFrameOnScreen final : public QObject {
  public:
    explicit KeepFrameOnScreen(QWidget& window) : QObject(&window), window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter removes itself at the first exposure with a screen, so the frame is corrected
        // once and later moves by the user are left alone; it returns false so the event still
        // reaches the window.
        if (event->type() == QEvent::Expose && window_.windowHandle() != nullptr &&
            window_.windowHandle()->isExposed() && window_.screen() != nullptr) {
            watched->removeEventFilter(this);
            const QRect kept = veld::rte::keep_inside(window_.geometry(), frame_of(&window_),
                                                      window_.screen()->availableGeometry());
            if (kept != window_.geometry())
                window_.setGeometry(kept);
        }
        return false;
    }

  private:
    QWidget& window_;
};

void show_bench_window(QWidget& window) {
    window.show();
    if (window.windowHandle() != nullptr)
        window.windowHandle()->installEventFilter(new KeepFrameOnScreen(window));
}

}  // namespace

QRect largest_free_area(const QRect& screen, const std::vector<QRect>& taken, int gap) {
    // A 1x1 need lets any non-empty free rectangle qualify.
    return largest_free_area(screen, taken, gap, QSize(1, 1));
}

// Each pair of left and right candidates is combined with each pair of top and bottom candidates,
// and every combination is checked against every grown rectangle.
QRect largest_free_area(const QRect& screen, const std::vector<QRect>& taken, int gap, QSize need) {
    // Every edge of a largest free rectangle lies on the screen's edge or just beside a taken
    // rectangle: trying those few lines finds it.
    std::vector<int> lefts{screen.left()};
    std::vector<int> rights{screen.right()};
    std::vector<int> tops{screen.top()};
    std::vector<int> bottoms{screen.bottom()};
    std::vector<QRect> kept;
    for (const QRect& t : taken) {
        const QRect k = t.adjusted(-gap, -gap, gap, gap);
        kept.push_back(k);
        // QRect's right and bottom are inclusive, so the free edges sit one pixel past the grown
        // rectangle: a panel spanning x 100..599 with gap 8 grows to 92..607 and adds left 608 and
        // right 91.
        lefts.push_back(k.right() + 1);
        rights.push_back(k.left() - 1);
        tops.push_back(k.bottom() + 1);
        bottoms.push_back(k.top() - 1);
    }
    QRect best;
    long long best_area = 0;
    for (const int l : lefts)
        for (const int r : rights)
            for (const int t : tops)
                for (const int b : bottoms) {
                    const QRect c(QPoint(l, t), QPoint(r, b));
                    // Crossed candidates (right left of left) are empty and skipped.
                    if (c.isEmpty() || !screen.contains(c) || c.width() < need.width() ||
                        c.height() < need.height())
                        continue;
                    const long long area = static_cast<long long>(c.width()) * c.height();
                    // Only a strictly larger area replaces the best, so among equal areas the
                    // first found stays.
                    if (area <= best_area)
                        continue;
                    bool free = true;
                    for (const QRect& k : kept)
                        free = free && !k.intersects(c);
                    if (free) {
                        best = c;
                        best_area = area;
                    }
                }
    return best;
}

}  // namespace veld::sim::ui

namespace veld::sim::ui {

void open_bench_window(QWidget& bench_window, QPoint debug_opens) {
    place_bench_window(bench_window, debug_opens);
    show_bench_window(bench_window);
    QWidget* main = program_window("PANELMAIN");
    // With no main window there is nowhere to put the key; a second open finds the named shortcut
    // and adds no other.
    if (main == nullptr || main->findChild<QShortcut*>("bench_shortcut") != nullptr)
        return;
    auto* key = new QShortcut(QKeySequence(QString::fromLatin1(kBenchShortcut)), main);
    key->setObjectName("bench_shortcut");
    key->setContext(Qt::ApplicationShortcut);
    // The lambda holds the window by reference, and the connection ends with the window as its
    // context; a hidden window is shown again through show_bench_window, which hooks a new frame
    // filter.
    QObject::connect(key, &QShortcut::activated, &bench_window, [&bench_window] {
        if (!bench_window.isVisible())
            show_bench_window(bench_window);
        bench_window.raise();
        bench_window.activateWindow();
    });
}

}  // namespace veld::sim::ui
