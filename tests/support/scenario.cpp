#include "tests/support/scenario.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/generator.h"
#include "bus/setup.h"
#include "link/discovery.h"
#include "platform/rte/headless.h"
#include "platform/rte/rte.h"
#include "report/report.h"
#include "ui/core/panel_handles.h"
#include "ui/core/panel_wiring.h"
#include "ui/main_uir.h"

namespace veld::test {

namespace {

int stub_control(int, int, int, void*, int, int) {
    return 0;
}
void stub_menu(int, int, void*, int) {}

// Every callback name of the resource: the board layer's own, and stubs for the rest (the
// application and panel layers), so that the panels load without those layers.
constexpr std::array kCallbacks = {
    CallbackEntry{"CB_DataSelect", &CB_DataSelect, nullptr},
    CallbackEntry{"CB_Reset", &CB_Reset, nullptr},
    CallbackEntry{"CB_Timer", &stub_control, nullptr},
    CallbackEntry{"CBTimer_DEBUG", &stub_control, nullptr},
    CallbackEntry{"CB_Debug", &stub_control, nullptr},
    CallbackEntry{"open_debug_panel", &stub_control, nullptr},
    CallbackEntry{"quitDebug", &stub_control, nullptr},
    CallbackEntry{"HELP_F1", &stub_control, nullptr},
    CallbackEntry{"quitpanel", &stub_control, nullptr},
    CallbackEntry{"file_exit1", &stub_control, nullptr},
    CallbackEntry{"file_exit", nullptr, &stub_menu},
    CallbackEntry{"open_help_panel", nullptr, &stub_menu},
};

char g_programName[] = "veld_scenario_test";
char* g_argv[] = {g_programName, nullptr};

}  // namespace

void Scenario::SetUp() {
    workDir_ = std::make_unique<ScopedWorkDir>("veld-scenario");
    ASSERT_TRUE(workDir_->ok());

    rte::headless::use(clock_);
    RegisterCallbacks(kCallbacks.data(), kCallbacks.size());
    ASSERT_NE(InitCVIRTE(nullptr, g_argv, nullptr), 0);
    g_panels.main = LoadPanel(0, "main.uir", PANELMAIN);
    g_panels.debug = LoadPanel(0, "main.uir", PANELDEBUG);
    g_panels.help = LoadPanel(0, "main.uir", PANELHELP);
    ASSERT_GT(g_panels.main, 0);
    ASSERT_GT(g_panels.debug, 0);
    ASSERT_GT(g_panels.help, 0);
    wire_panels();

    bench().reset();
    restart_traffic();
}

void Scenario::TearDown() {
    CloseCVIRTE();
    install_clock(nullptr);
    workDir_.reset();
}

sim::BridgeId Scenario::board_bridge() {
    const auto id = bench().board_bridge();
    return id.value_or(-1);
}

void Scenario::connect() {
    ASSERT_EQ(init_usb(), 1);
    init_SPI();
    restart_traffic();
}

sim::FaultRule Scenario::fault(const char* op, sim::FaultKind kind, std::uint32_t times) {
    sim::FaultRule rule;
    rule.op = op;
    rule.kind = kind;
    rule.times = times;
    return rule;
}

double Scenario::now() const {
    return duration_to_seconds(clock_.now());
}

void Scenario::open_debug_log() {
    g_debugOutput.debugPanelOpen = 1;
}

std::string Scenario::debug_log() {
    return rte::headless::value_text(g_panels.debug, PANELDEBUG_DEBUG_MESSAGES);
}

void Scenario::restart_traffic() {
    bench().traffic().restart(clock_.now());
}

std::vector<sim::TrafficEntry> Scenario::calls(std::string_view op) {
    std::vector<sim::TrafficEntry> found;
    for (const sim::TrafficEntry& e : bench().traffic().entries()) {
        if (op == "*" || e.op == op)
            found.push_back(e);
    }
    return found;
}

std::vector<std::vector<std::uint8_t>> Scenario::written_frames() {
    std::vector<std::vector<std::uint8_t>> frames;
    for (const sim::TrafficEntry& e : calls("FT_Write"))
        frames.push_back(e.data);
    return frames;
}

std::vector<std::string> Scenario::call_names() {
    std::vector<std::string> names;
    for (const sim::TrafficEntry& e : bench().traffic().entries())
        names.emplace_back(e.op);
    return names;
}

double seconds_of(const sim::TrafficEntry& entry) {
    return duration_to_seconds(entry.t - sim::bench().traffic().start());
}

}  // namespace veld::test
