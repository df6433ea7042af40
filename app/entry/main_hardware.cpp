// veld5170: the program on real boards, through libftdi1, in Qt windows.
#include "app/process_start.h"
#include "platform/rte/qt/qt_view.h"

int main(int argc, char* argv[]) {
    veld::rte::UseQtView();
    return veld_process_start(argc, argv);
}
