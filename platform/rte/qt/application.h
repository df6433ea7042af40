#pragma once
// Creating the Qt application. Where no display can be opened (no X server, no Wayland
// compositor, DISPLAY unset), Qt ends the process from inside the QApplication constructor
// with SIGABRT and a screenful of plugin advice. The program's run-time start fails instead
// the way a panel that cannot load does: one line on the standard error saying why, and exit
// status -1 (255).

#include <QApplication>
#include <memory>

namespace veld::rte {

/// Exit status when no window can be shown: the program's -1.
inline constexpr int kNoDisplayStatus = 255;

/// Creates the QApplication from @p argc and @p argv (which must outlive it). Qt's messages
/// during the start are held back and handed on once it has succeeded; if it fails, the
/// process ends here with one line "<program>: cannot open a window: <Qt's reason>" and
/// status kNoDisplayStatus.
std::unique_ptr<QApplication> start_qt_application(int& argc, char** argv);

}  // namespace veld::rte
