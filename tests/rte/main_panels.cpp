/*
 * Loads the three panels of main.uir for the run-time tests, and fills and reads the debug panel's
 * log through SetCtrlVal and GetCtrlVal. The log helpers take the debug handle that
 * load_main_panels stores, so they are meant to run after it.
 */
#include "tests/rte/main_panels.h"

#include <cstring>

#include "platform/rte/rte.h"
#include "platform/rte/state.h"
#include "tests/rte/stub_callbacks.h"
#include "ui/main_uir.h"

namespace rte_test {

void load_main_panels(MainPanels& panels) {
    forget_calls();  // nothing a test before left behind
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

int fill_log_past_its_bound(int debug, const std::string& line, int past) {
    // Each report is at least line.size() + 3 characters long, so dividing the bound by
    // line.size() + 2 overestimates how many fit. Adding past on top therefore goes at least past
    // reports beyond the bound. For example, with a bound of 1000 and an 8-character line, 1000 /
    // 10 + 50 gives 150 reports.
    const int lines = static_cast<int>(veld::rte::kMaxTextBoxLength / (line.size() + 2)) + past;
    for (int i = 0; i < lines; ++i) {
        const std::string report = std::to_string(i) + ":" + line + "\n";
        if (SetCtrlVal(debug, PANELDEBUG_DEBUG_MESSAGES, report.c_str()) != 0)
            return 0;
    }
    return lines;
}

std::string log_text(int debug) {
    // Two characters beyond the bound leave room for a full log plus its terminating NUL. The
    // string is then cut at the first NUL that GetCtrlVal wrote.
    std::string text(veld::rte::kMaxTextBoxLength + 2, '\0');
    if (GetCtrlVal(debug, PANELDEBUG_DEBUG_MESSAGES, text.data(), text.size()) != 0)
        return {};
    text.resize(std::strlen(text.c_str()));
    return text;
}

}  // namespace rte_test
