/*
 * Holds the run-time's single State and its callback registry as function-local statics, and finds
 * panels and controls by handle. It also starts and stops the run-time. InitCVIRTE uses a view
 * chosen with use_view beforehand, or else the headless one. CloseCVIRTE discards every panel
 * through DiscardPanel, stops the view and resets State, so InitCVIRTE can start the run-time
 * again.
 */
#include "platform/rte/headless.h"
#include "platform/rte/rte.h"
#include "platform/rte/state.h"

namespace veld::rte {
namespace {
// Only State is reset by CloseCVIRTE, so a view chosen here stays chosen for the next InitCVIRTE.
View* g_selected_view = nullptr;
}  // namespace

State& state() {
    static State s;
    return s;
}

std::map<std::string, CallbackEntry>& callback_registry() {
    static std::map<std::string, CallbackEntry> registry;
    return registry;
}

void use_view(View* view) {
    g_selected_view = view;
}

Panel* find_panel(int handle) {
    auto& panels = state().panels;
    const auto it = panels.find(handle);
    return it == panels.end() ? nullptr : it->second.get();
}

Control* find_control(int panel, int control, int* status, Panel** owner) {
    Panel* p = find_panel(panel);
    if (p == nullptr) {
        if (status != nullptr)
            *status = UIEBadPanelHandle;
        return nullptr;
    }
    Control* c = p->control(control);
    if (c == nullptr) {
        if (status != nullptr)
            *status = UIEBadControlId;
        return nullptr;
    }
    if (owner != nullptr)
        *owner = p;
    if (status != nullptr)
        *status = UIENoError;
    return c;
}

bool busy() {
    const State& s = state();
    return s.callback_depth > 0 || s.modal_depth > 0;
}

}  // namespace veld::rte

using veld::rte::state;

void RegisterCallbacks(const CallbackEntry* table, std::size_t count) {
    if (table == nullptr)
        return;
    for (std::size_t i = 0; i < count; ++i)
        if (table[i].name != nullptr)
            veld::rte::callback_registry()[table[i].name] = table[i];
}

int InitCVIRTE(void* hInstance, char* argv[], void* reserved) {
    static_cast<void>(hInstance);  // a Windows module handle; nothing here needs one
    static_cast<void>(reserved);
    veld::rte::State& s = state();
    if (s.initialised)
        return 1;
    veld::rte::View* view = veld::rte::g_selected_view;
    if (view == nullptr)
        view = &veld::rte::headless::view();
    // When start fails, no state has been set yet, so a later call can try again.
    if (!view->start(argv))
        return 0;
    s.view = view;
    s.start = veld::clock().now();
    s.initialised = true;
    return 1;
}

void CloseCVIRTE() {
    veld::rte::State& s = state();
    if (!s.initialised)
        return;
    while (!s.panels.empty())
        static_cast<void>(DiscardPanel(s.panels.begin()->first));
    s.view->stop();
    s = veld::rte::State{};
}
