// Quit requests from the console: the handler only flags them and sets the event the view
// waits on; the program's own handler then runs as a callback.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/rte/signals.h"

namespace {

int g_delivered = 0;
void on_quit() {
    ++g_delivered;
}

TEST(QuitRequest, CtrlBreakSetsTheEventAndIsTakenOnce) {
    // A console of our own, so that the system has one to send the event through.
    static_cast<void>(FreeConsole());
    ASSERT_NE(AllocConsole(), 0);
    veld::rte::WatchQuitSignals(&on_quit);
    const HANDLE event = static_cast<HANDLE>(veld::rte::quit_signal_event());
    ASSERT_NE(event, nullptr);
    EXPECT_FALSE(veld::rte::take_quit_signal());

    ASSERT_NE(GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0), 0);
    // The handler runs on a thread of the system's.
    EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(veld::rte::take_quit_signal_woken());
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "reset once taken";
    EXPECT_FALSE(veld::rte::take_quit_signal());

    veld::rte::deliver_quit_signal();
    EXPECT_EQ(g_delivered, 1);
}

}  // namespace
