// veld5170: the program on real boards, through libftdi1, in Qt windows.
#include "app/process_start.h"
#include "platform/rte/qt/qt_view.h"
#include "platform/rte/signals.h"

int main(int argc, char* argv[]) {
    // Before anything else: a logout or a Ctrl-C while the libraries start must not end the
    // process half started, but leave through the exit sequence once the program runs.
    veld::rte::WatchQuitSignals(nullptr);
    veld::rte::UseQtView();
    return veld_process_start(argc, argv);
}
