#pragma once
// Stand-ins for the program's callbacks, registered under every name main.uir uses. Each
// records its calls; a test may attach an action that runs inside a callback.

#include <functional>
#include <string>
#include <vector>

namespace rte_test {

struct Call {
    std::string name;
    int panel = 0;    ///< panel handle (menu callbacks: the panel)
    int control = 0;  ///< control id (menu callbacks: the item id)
    int event = 0;    ///< event code (menu callbacks: 0)
    double time = 0;  ///< Timer() when the call began
};

/// Registers the stubs with the run-time.
void register_stubs();
/// Every call so far, in order.
std::vector<Call>& calls();
/// The calls of the callback @p name.
std::vector<Call> calls_of(const std::string& name);
/// The calls of @p name with event @p event.
std::vector<Call> calls_of(const std::string& name, int event);
/// Runs @p action inside every later call of @p name.
void on(const std::string& name, std::function<void(const Call&)> action);
/// Forgets every recorded call and every attached action, so that a test that runs after
/// another in the same process starts from nothing.
void forget_calls();

/// Every callback name that main.uir binds.
const std::vector<std::string>& callback_names();

}  // namespace rte_test
