// Cost of one line appended to the debug panel's log in Qt windows, at an empty log and at a
// full one (the text box keeps its newest text up to a bound). Real time, on the display in
// $DISPLAY (or Qt's offscreen platform): a measurement run by scripts/measure.sh, not a test.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/callback_table.h"
#include "platform/rte/qt/qt_view.h"
#include "platform/rte/rte.h"
#include "ui/main_uir.h"

namespace {

constexpr int kSamples = 401;
/// Text put into the log before the second measure: well past any bound the log keeps.
constexpr std::size_t kFillBytes = 4u << 20;
/// A line of the length the program's reports have.
const char* const kLine = "Loopback test: 1234 of 10000 rounds, success rate so far 100.00%\n";

/// @return the median time in milliseconds of one append and the repaint that follows.
double median_append_ms(int panel) {
    std::vector<double> ms;
    for (int i = 0; i < kSamples; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        SetCtrlVal(panel, PANELDEBUG_DEBUG_MESSAGES, kLine);
        QCoreApplication::processEvents();
        const auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::nth_element(ms.begin(), ms.begin() + kSamples / 2, ms.end());
    return ms[kSamples / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    std::size_t count = 0;
    const CallbackEntry* table = program_callbacks(&count);
    RegisterCallbacks(table, count);
    veld::rte::UseQtView();
    if (argc < 1 || InitCVIRTE(nullptr, argv, nullptr) == 0)
        return 1;
    const int debug = LoadPanel(0, "main.uir", PANELDEBUG);
    if (debug < 0)
        return 1;
    DisplayPanel(debug);
    QCoreApplication::processEvents();

    const double empty = median_append_ms(debug);
    // The samples above filled more than the box shows: from here on each line scrolls it.
    const double scrolling = median_append_ms(debug);
    // Fill the log past its bound, in lines as the program writes them.
    const std::string block = [] {
        std::string b;
        while (b.size() < 64 * 1024)
            b += kLine;
        return b;
    }();
    for (std::size_t filled = 0; filled < kFillBytes; filled += block.size())
        SetCtrlVal(debug, PANELDEBUG_DEBUG_MESSAGES, block.c_str());
    QCoreApplication::processEvents();
    const double full = median_append_ms(debug);

    std::printf(
        "log append:         %.3f ms at an empty log, %.3f ms once it scrolls, %.3f ms at a "
        "full log\n",
        empty, scrolling, full);
    DiscardPanel(debug);
    CloseCVIRTE();
    return 0;
}
