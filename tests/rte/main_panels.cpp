#include "tests/rte/main_panels.h"

#include "platform/rte/rte.h"
#include "tests/rte/stub_callbacks.h"
#include "ui/main_uir.h"

namespace rte_test {

void load_main_panels(MainPanels& panels) {
    register_stubs();
    ASSERT_NE(InitCVIRTE(nullptr, nullptr, nullptr), 0);
    panels.main = LoadPanel(0, "main.uir", PANELMAIN);
    panels.debug = LoadPanel(0, "main.uir", PANELDEBUG);
    panels.help = LoadPanel(0, "main.uir", PANELHELP);
    ASSERT_GT(panels.main, 0);
    ASSERT_GT(panels.debug, 0);
    ASSERT_GT(panels.help, 0);
    ASSERT_EQ(DisplayPanel(panels.main), UIENoError);
}

}  // namespace rte_test
