// veld5170.exe: the program on Windows, in native windows, through FTDI's D2XX driver. A
// windowed program: its printed lines reach the console it was started from, a redirected
// output, or (started from Explorer) a small window of their own.
#include <vector>

#include "app/command_line.h"
#include "app/process_start.h"
#include "platform/rte/signals.h"
#include "platform/rte/standard_output.h"
#include "platform/rte/win32/win32_view.h"

int main(int argc, char* argv[]) {
    // Before anything else: a Ctrl+C or a closed console while the program starts must not end
    // it half started, but leave through the exit sequence once the program runs.
    veld::rte::WatchQuitSignals(nullptr);
    veld::rte::attach_standard_output();
    // Answered before any window, panel or file, into the console the program was started from.
    const ProgramCommandLine line = parse_program_command_line(argc, argv);
    const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "veld5170.exe";
    if (const int status = answer_command_line(line, program); status >= 0)
        return status;
    std::vector<char*> args = run_time_arguments(line.passed_on, argv);
    veld::rte::UseWin32View();
    return veld_process_start(static_cast<int>(args.size()) - 1, args.data());
}
