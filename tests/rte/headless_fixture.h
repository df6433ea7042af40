#pragma once
// The three panels of main.uir loaded on the headless view and a virtual clock, with stub
// callbacks that record every call.

#include <gtest/gtest.h>

#include "platform/clock/clock.h"
#include "platform/rte/headless.h"
#include "platform/rte/rte.h"
#include "tests/rte/main_panels.h"
#include "tests/rte/stub_callbacks.h"
#include "ui/main_uir.h"

namespace rte_test {

class HeadlessPanels : public ::testing::Test {
  protected:
    void SetUp() override {
        veld::rte::headless::use(clock_);
        veld::rte::headless::on_time_limit([] { ADD_FAILURE() << "the run hit its time limit"; });
        MainPanels panels;
        ASSERT_NO_FATAL_FAILURE(load_main_panels(panels));
        main_ = panels.main;
        debug_ = panels.debug;
        help_ = panels.help;
    }
    void TearDown() override {
        CloseCVIRTE();
        veld::install_clock(nullptr);
        forget_calls();  // an action may hold references into the test
    }
    /// Runs the event loop until @p seconds of virtual time. @return RunUserInterface's result.
    int run_until(double seconds) {
        veld::rte::headless::at(seconds, [] { static_cast<void>(QuitUserInterface(0)); });
        return RunUserInterface();
    }
    double now() const { return veld::duration_to_seconds(clock_.now()); }

    veld::VirtualClock clock_;
    int main_ = 0;
    int debug_ = 0;
    int help_ = 0;
};

/// Event codes of @p calls, in order.
inline std::vector<int> events(const std::vector<Call>& calls) {
    std::vector<int> out;
    for (const Call& c : calls)
        out.push_back(c.event);
    return out;
}

/// Times of @p calls, in order.
inline std::vector<double> times(const std::vector<Call>& calls) {
    std::vector<double> out;
    for (const Call& c : calls)
        out.push_back(c.time);
    return out;
}

}  // namespace rte_test
