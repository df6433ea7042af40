// veld5170-sim: the program on the virtual board, in Qt windows, with the Virtual bench window
// beside it. The bench's options are taken off the command line first; the program gets
// argv[0] and whatever follows "--".
#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/process_start.h"
#include "app/program_files.h"
#include "platform/rte/qt/application.h"
#include "platform/rte/qt/qt_view.h"
#include "platform/rte/signals.h"
#include "sim/bench.h"
#include "sim/ui/bench_place.h"
#include "sim/ui/bench_window.h"
#include "sim/ui/own_folder.h"
#include "sim/ui/sim_options.h"
#include "sim/ui/sim_session.h"
#include "ui/debug_panel.h"

namespace {

/// Exit status for a command line or a file the bench cannot use.
constexpr int kUsageError = kUsageStatus;
/// Every window of the training copy says it runs on no real board.
constexpr const char* kTitleSuffix = " (virtual board)";
/// How much of the pin trace a killed program may lose, in milliseconds.
constexpr int kFlushIntervalMs = 250;

}  // namespace

int main(int argc, char* argv[]) {
    // Before anything else: a logout or a Ctrl-C while the bench loads or Qt starts must not
    // end the process half started, but leave through the exit sequence once the program runs.
    veld::rte::WatchQuitSignals(nullptr);
    const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "veld5170-sim";
    const veld::sim::ParsedSimCommandLine line = veld::sim::parse_sim_options(argc, argv);
    if (!line.error.empty()) {
        std::cerr << usage_error(program, line.error, veld::sim::sim_usage_line(program));
        return kUsageError;
    }
    if (line.options.help) {
        std::cout << veld::sim::sim_usage(program);
        return 0;
    }
    if (line.options.version) {
        std::cout << version_line(program);
        return 0;
    }
    veld::sim::Bench& bench = veld::sim::bench();
    std::string error;
    if (!veld::sim::load_bench(line.options, bench, error)) {
        std::cerr << program << ": " << error << '\n';
        return kUsageError;
    }

    std::vector<char*> args;
    for (const int i : line.passed_on)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    int args_count = static_cast<int>(args.size()) - 1;

    // The application exists before the program starts so that the bench window can be
    // built; the Qt view takes it over, and it outlives the window declared after it.
    veld::rte::UseQtView();
    veld::rte::SetWindowTitleSuffix(kTitleSuffix);
    const std::unique_ptr<QApplication> application =
        veld::rte::start_qt_application(args_count, args.data());
    veld::sim::ui::BenchWindow window(bench);
    // Closing the bench leaves the program running; only the program's own exit ends it.
    window.setAttribute(Qt::WA_QuitOnClose, false);
    // Shown once the program's event loop runs: after its main window, and never for a
    // second copy that refuses to start.
    QTimer::singleShot(0, &window, [&window] {
        veld::sim::ui::open_bench_window(window, QPoint(kDebugPanelOpenLeft, kDebugPanelOpenTop));
        // A message box the program opened at start-up ("Restore Error") stays on top.
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->raise();
    });

    // Only a pin trace needs flushing (the traffic log writes line by line); without one the
    // timer would only wake the program.
    QTimer flush;
    QObject::connect(&flush, &QTimer::timeout, [&bench] { veld::sim::flush_recordings(bench); });
    if (!line.options.trace_file.empty())
        flush.start(kFlushIntervalMs);

    // The recordings' files are created only once no other copy runs: a second copy would
    // otherwise empty the files of the one that does before it refuses to start.
    const int status = veld_process_start(
        args_count, args.data(),
        [&] {
            std::string why;
            if (!veld::sim::start_recordings(line.options, bench, why)) {
                std::cerr << program << ": " << why << '\n';
                return kUsageError;
            }
            // After the recordings, whose file names are the user's, taken from where the
            // program was started; before the settings are read.
            if (line.options.own_folder &&
                !veld::sim::enter_own_folder(
                    veld::sim::own_folder_path(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")),
                    why)) {
                std::cerr << program << ": " << why << '\n';
                return kUsageError;
            }
            return 0;
        },
        kSimInstanceMutexName);
    veld::sim::end_session(bench);
    return status;
}
