// veld5170: the program on real boards, through libftdi1, in Qt windows.
#include <vector>

#include "app/command_line.h"
#include "app/process_start.h"
#include "platform/rte/qt/qt_view.h"
#include "platform/rte/signals.h"

int main(int argc, char* argv[]) {
    // Before anything else: a logout or a Ctrl-C while the libraries start must not end the
    // process half started, but leave through the exit sequence once the program runs.
    veld::rte::WatchQuitSignals(nullptr);
    // Answered before any window, panel or file: --help works without a display.
    const ProgramCommandLine line = parse_program_command_line(argc, argv);
    const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "veld5170";
    if (const int status = answer_command_line(line, program); status >= 0)
        return status;
    std::vector<char*> args = run_time_arguments(line.passed_on, argv);
    veld::rte::UseQtView();
    return veld_process_start(static_cast<int>(args.size()) - 1, args.data());
}
