/*
 * Gives each of the twelve names in kNames its own stub function and registers them with the
 * run-time through RegisterCallbacks. Every stub passes its arguments to record, which appends a
 * Call stamped with Timer() to the shared calls() log and then runs any action a test attached
 * with on for that name. Menu stubs store the item id in the control field and use 0 as the event.
 * The log and the action map are function-local statics, so they last across tests until
 * forget_calls empties both.
 */
#include "tests/rte/stub_callbacks.h"

#include <array>
#include <map>

#include "platform/rte/rte.h"

namespace rte_test {
namespace {

// The declared size must equal the number of initialisers, because make_table builds exactly one
// table entry for each element.
constexpr std::array<const char*, 12> kNames = {
    "file_exit1", "file_exit",        "open_help_panel", "CB_DataSelect",
    "CB_Reset",   "open_debug_panel", "HELP_F1",         "CB_Timer",
    "CB_Debug",   "quitDebug",        "CBTimer_DEBUG",   "quitpanel",
};

// A function-local static is built on first use, so it is ready whichever static object calls it
// first.
std::map<std::string, std::function<void(const Call&)>>& actions() {
    static std::map<std::string, std::function<void(const Call&)>> a;
    return a;
}

// The call is logged before the action runs, so an action that reads calls() already sees its own
// call. An empty std::function stored for the name is skipped rather than invoked.
void record(const char* name, int panel, int control, int event) {
    Call c{name, panel, control, event, Timer()};
    calls().push_back(c);
    const auto it = actions().find(name);
    if (it != actions().end() && it->second)
        it->second(c);
}

// There is one instance per index, which gives every name a distinct function pointer to register.
// The last three parameters are ignored, and 0 is returned for every event.
template <std::size_t N>
int control_stub(int panel, int control, int event, void*, int, int) {
    record(kNames[N], panel, control, event);
    return 0;
}

template <std::size_t N>
void menu_stub(int, int item, void*, int panel) {
    record(kNames[N], panel, item, 0);
}

template <std::size_t... N>
std::array<CallbackEntry, kNames.size()> make_table(std::index_sequence<N...>) {
    // file_exit and open_help_panel are menu callbacks; the rest are control callbacks.
    auto entry = [](auto n) {
        // n is an integral_constant, so its value is a compile-time constant and can be used as a
        // template argument of the stubs.
        constexpr std::size_t i = decltype(n)::value;
        const std::string_view name = kNames[i];
        if (name == "file_exit" || name == "open_help_panel")
            return CallbackEntry{kNames[i], nullptr, &menu_stub<i>};
        return CallbackEntry{kNames[i], &control_stub<i>, nullptr};
    };
    // The pack expands in index order, so entry i of the table always carries kNames[i].
    return {entry(std::integral_constant<std::size_t, N>{})...};
}

}  // namespace

void register_stubs() {
    // The table is static, so it and the name pointers inside it stay alive after registration. It
    // is built once, while RegisterCallbacks runs again on every call.
    static const auto table = make_table(std::make_index_sequence<kNames.size()>{});
    RegisterCallbacks(table.data(), table.size());
}

std::vector<Call>& calls() {
    static std::vector<Call> c;
    return c;
}

// Copies the matching calls in the order they were recorded; a name that never ran gives an empty
// vector.
std::vector<Call> calls_of(const std::string& name) {
    std::vector<Call> out;
    for (const Call& c : calls())
        if (c.name == name)
            out.push_back(c);
    return out;
}

// Filters the result of calls_of(name) by event, keeping the same order.
std::vector<Call> calls_of(const std::string& name, int event) {
    std::vector<Call> out;
    for (const Call& c : calls_of(name))
        if (c.event == event)
            out.push_back(c);
    return out;
}

// Replaces any earlier action for the name. The action applies only to later calls, because record
// looks it up on every call.
void on(const std::string& name, std::function<void(const Call&)> action) {
    actions()[name] = std::move(action);
}

void forget_calls() {
    calls().clear();
    actions().clear();
}

const std::vector<std::string>& callback_names() {
    static const std::vector<std::string> names(kNames.begin(), kNames.end());
    return names;
}

}  // namespace rte_test
