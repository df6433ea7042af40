#pragma once
// The three panels of main.uir, loaded with the stand-in callbacks, for the run-time's tests
// on either view.

#include <gtest/gtest.h>

#include <string>

namespace rte_test {

struct MainPanels {
    int main = 0;
    int debug = 0;
    int help = 0;
};

/// Forgets the calls and actions recorded before, registers the stubs, initialises the run-time on
/// the view selected before, loads the three panels and shows the main one. Fails the test
/// (fatally) if any step fails; call it through ASSERT_NO_FATAL_FAILURE.
void load_main_panels(MainPanels& panels);

/// Adds reports "<n>:<line>\n" (n from 0) to the debug panel's log until it has dropped its
/// oldest, the last @p past of them beyond its bound. @return the number of reports added, 0
/// when one was refused.
int fill_log_past_its_bound(int debug, const std::string& line, int past = 50);
/// @return the whole text of the debug panel's log.
std::string log_text(int debug);

}  // namespace rte_test
