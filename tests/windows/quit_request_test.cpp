// Quit requests from the console: the handler only flags them and sets the event the view
// waits on; the program's own handler then runs as a callback.
#include <windows.h>

#include <gtest/gtest.h>

#include <csignal>

#include "platform/rte/signals.h"

namespace {

int g_delivered = 0;
void on_quit() {
    ++g_delivered;
}

class QuitRequest : public ::testing::Test {
  protected:
    void SetUp() override {
        veld::rte::WatchQuitSignals(&on_quit);
        event_ = static_cast<HANDLE>(veld::rte::quit_signal_event());
        ASSERT_NE(event_, nullptr);
        g_delivered = 0;
    }
    /// Waits for the event, as the view does, and takes the request once.
    void expect_one_request() {
        // The console's handler runs on a thread of the system's.
        EXPECT_EQ(WaitForSingleObject(event_, 5000), WAIT_OBJECT_0);
        EXPECT_TRUE(veld::rte::take_quit_signal_woken());
        EXPECT_EQ(WaitForSingleObject(event_, 0), static_cast<DWORD>(WAIT_TIMEOUT))
            << "reset once taken";
        EXPECT_FALSE(veld::rte::take_quit_signal());
        veld::rte::deliver_quit_signal();
        EXPECT_EQ(g_delivered, 1);
    }
    HANDLE event_ = nullptr;
};

TEST_F(QuitRequest, EachWayInSetsTheEventAndIsTakenOnce) {
    struct Way {
        const char* what;
        void (*send)();
    };
    const Way ways[] = {
        {"Ctrl+C", [] { EXPECT_NE(veld::rte::console_event_for_tests(CTRL_C_EVENT), 0); }},
        {"Ctrl+Break", [] { EXPECT_NE(veld::rte::console_event_for_tests(CTRL_BREAK_EVENT), 0); }},
        {"SIGTERM", [] { EXPECT_EQ(std::raise(SIGTERM), 0); }},
        {"SIGINT", [] { EXPECT_EQ(std::raise(SIGINT), 0); }},
        {"SIGTERM again (the handler stays)", [] { EXPECT_EQ(std::raise(SIGTERM), 0); }},
    };
    EXPECT_FALSE(veld::rte::take_quit_signal()) << "nothing asked yet";
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        g_delivered = 0;
        way.send();
        expect_one_request();
    }
    EXPECT_EQ(veld::rte::console_event_for_tests(CTRL_LOGOFF_EVENT + 100), 0)
        << "an event it does not know goes to the next handler";
}

TEST_F(QuitRequest, TheSystemsCtrlBreakReachesTheHandler) {
    // A console of our own, so that the system has one to send the event through.
    static_cast<void>(FreeConsole());
    if (!AllocConsole() || !GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0))
        GTEST_SKIP() << "this system sends no console events (Wine does not)";
    expect_one_request();
}

}  // namespace
