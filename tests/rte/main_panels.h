#pragma once
// The three panels of main.uir, loaded with the stand-in callbacks, for the run-time's tests
// on either view.

#include <gtest/gtest.h>

namespace rte_test {

struct MainPanels {
    int main = 0;
    int debug = 0;
    int help = 0;
};

/// Registers the stubs, initialises the run-time on the view selected before, loads the three
/// panels and shows the main one. Fails the test (fatally) if any step fails; call it through
/// ASSERT_NO_FATAL_FAILURE.
void load_main_panels(MainPanels& panels);

}  // namespace rte_test
