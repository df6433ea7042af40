// Cost of one line added to the debug panel's log, in the Qt view (offscreen), at an empty log
// and at a log filled to its bound, where every line added pushes the oldest out.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/rte/qt/qt_view.h"
#include "platform/rte/rte.h"
#include "platform/rte/state.h"
#include "tests/rte/stub_callbacks.h"
#include "ui/main_uir.h"

namespace {

/// A report as long as the longest the program makes.
const std::string kReport = "Error writing switch 1, status 4 (FT_IO_ERROR) after " +
                            std::string(40, '.') + " 0123456789\n";

void BM_LogAppend(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    rte_test::register_stubs();
    veld::rte::UseQtView();
    if (InitCVIRTE(nullptr, nullptr, nullptr) == 0) {
        state.SkipWithError("no run-time");
        return;
    }
    const int debug = LoadPanel(0, "main.uir", PANELDEBUG);
    if (debug <= 0 || DisplayPanel(debug) != 0) {
        state.SkipWithError("no debug panel");
        CloseCVIRTE();
        return;
    }
    const bool full = state.range(0) != 0;
    if (full) {
        for (std::size_t held = 0; held <= veld::rte::kMaxTextBoxLength; held += kReport.size())
            static_cast<void>(SetCtrlVal(debug, PANELDEBUG_DEBUG_MESSAGES, kReport.c_str()));
    }
    for (auto _ : state)
        static_cast<void>(SetCtrlVal(debug, PANELDEBUG_DEBUG_MESSAGES, kReport.c_str()));
    state.SetLabel(full ? "full log" : "empty log");
    CloseCVIRTE();
}
// The empty log is measured over few lines, so that it stays nearly empty.
BENCHMARK(BM_LogAppend)->Arg(0)->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LogAppend)->Arg(1)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
