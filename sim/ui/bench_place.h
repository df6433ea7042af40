#pragma once
// Where the Virtual bench window opens: whole (all its controls in sight) in a part of the
// screen that the program's own panels leave free (where they are, and where they open), so
// that neither covers the other. Where no such part holds it, whole beside the main window
// alone (over the places where help and debug open); only where the screen has no room for
// that either, in the largest free part, scrolling. Closed, it comes back with its
// own key (kBenchShortcut) from any of the program's windows.

#include <QPoint>
#include <QRect>
#include <vector>

class QWidget;

namespace veld::sim::ui {

/// @return the largest rectangle of @p screen that keeps @p gap pixels clear of every
/// rectangle of @p taken (the whole screen when nothing is taken; an empty rectangle when
/// nothing is free).
QRect largest_free_area(const QRect& screen, const std::vector<QRect>& taken, int gap);
/// The same among the free rectangles that hold @p need; an empty rectangle when none does.
QRect largest_free_area(const QRect& screen, const std::vector<QRect>& taken, int gap, QSize need);

/// Places @p bench_window beside the program's panels ("PANELMAIN", "PANELHELP" where they
/// are; "PANELDEBUG" with its client area at @p debug_opens, where the program opens it),
/// shows it, and gives the main window the key that brings it back.
void open_bench_window(QWidget& bench_window, QPoint debug_opens);

}  // namespace veld::sim::ui
