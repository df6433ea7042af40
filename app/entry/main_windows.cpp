// veld5170.exe: the program on Windows, in native windows, through FTDI's D2XX driver. A
// windowed program: its printed lines reach the console it was started from, a redirected
// output, or (started from Explorer) a small window of their own.
#include "app/process_start.h"
#include "platform/rte/signals.h"
#include "platform/rte/standard_output.h"
#include "platform/rte/win32/win32_view.h"

int main(int argc, char* argv[]) {
    // Before anything else: a Ctrl+C or a closed console while the program starts must not end
    // it half started, but leave through the exit sequence once the program runs.
    veld::rte::WatchQuitSignals(nullptr);
    veld::rte::attach_standard_output();
    veld::rte::UseWin32View();
    return veld_process_start(argc, argv);
}
