// Quit requests on Windows: the session's end (log-off, shut-down) and the console's Ctrl+C
// lead through the program's exit sequence, dismissing a message box that is up; at
// WM_ENDSESSION the exit sequence has run before the message is answered. WM_QUERYENDSESSION
// alone changes nothing: the log-off may still be cancelled.
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/rte/front.h"
#include "platform/rte/rte.h"
#include "platform/rte/signals.h"
#include "platform/rte/win32/view_impl.h"
#include "tests/windows/rte_win32/win32_panels.h"
#include "ui/main_uir.h"

namespace {

std::atomic<int> g_exits{0};

void exit_sequence() {
    ++g_exits;
    QuitUserInterface(0);
}

HWND await_box() {
    for (int i = 0; i < 500; ++i) {
        if (HWND box = FindWindowW(L"#32770", L"Restore Error"))
            return box;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
}

/// Ctrl+Break as the console delivers it: the system starts a thread of the process at
/// CtrlRoutine, which runs the console handlers. Without a console to send it through (Wine
/// gives the tests none), that thread is started here.
bool send_ctrl_break() {
    if (GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0))
        return true;
    FARPROC routine = GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine");
    if (routine == nullptr)
        return false;
    HANDLE thread = CreateThread(
        nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(routine)),
        reinterpret_cast<void*>(static_cast<ULONG_PTR>(CTRL_BREAK_EVENT)), 0, nullptr);
    if (thread == nullptr)
        return false;
    CloseHandle(thread);
    return true;
}

class Win32Session : public rte_test::Win32Panels {
  protected:
    void SetUp() override {
        g_exits = 0;
        veld::rte::WatchQuitSignals(&exit_sequence);
        ASSERT_NO_FATAL_FAILURE(Win32Panels::SetUp());
        own_ = veld::rte::win32::view().own_window();
        ASSERT_NE(own_, nullptr);
    }
    HWND own_ = nullptr;
};

// The session's end as the system sends it: the question is only answered; the exit sequence
// runs when the session does end, once; a log-off that another program cancels (WM_ENDSESSION
// with FALSE) leaves the program running as it was.
struct SessionCase {
    const char* name;
    LPARAM reason;
    BOOL ending;
    int exits;
};

class Win32SessionEnd : public Win32Session, public testing::WithParamInterface<SessionCase> {};

TEST_P(Win32SessionEnd, RunsTheExitOnlyWhenTheSessionEnds) {
    const SessionCase& c = GetParam();
    EXPECT_EQ(SendMessageW(own_, WM_QUERYENDSESSION, 0, c.reason), TRUE);
    EXPECT_EQ(g_exits, 0) << "nothing before the session is known to end";
    SendMessageW(own_, WM_ENDSESSION, c.ending, c.reason);
    EXPECT_EQ(g_exits, c.exits);
    SendMessageW(own_, WM_ENDSESSION, c.ending, c.reason);
    EXPECT_EQ(g_exits, c.exits) << "once";
    if (c.ending) {
        EXPECT_EQ(RunUserInterface(), 0) << "the loop has been told to quit already";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Messages, Win32SessionEnd,
    testing::Values(SessionCase{"LogOff", ENDSESSION_LOGOFF, TRUE, 1},
                    SessionCase{"ShutDown", 0, TRUE, 1},
                    SessionCase{"LogOffCancelled", ENDSESSION_LOGOFF, FALSE, 0},
                    SessionCase{"ShutDownCancelled", 0, FALSE, 0}),
    [](const testing::TestParamInfo<SessionCase>& info) { return std::string(info.param.name); });

// After a cancelled log-off the program goes on: a message box still waits for its answer and
// the loop still takes input.
TEST_F(Win32Session, CancelledLogOffKeepsTheProgramRunning) {
    std::thread session([this] {
        if (await_box() != nullptr) {
            SendMessageW(own_, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
            SendMessageW(own_, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
            // The box is still up: the operator answers it.
            if (HWND box = FindWindowW(L"#32770", L"Restore Error"))
                PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
    });
    EXPECT_EQ(MessagePopup("Restore Error", "Unable to find Restore File"), 0);
    session.join();
    EXPECT_EQ(g_exits, 0);
    // The loop still takes the operator's keys: F5 reaches Reset's callback, which ends the
    // test's loop.
    bool reset = false;
    rte_test::on("CB_Reset", [&](const rte_test::Call&) {
        reset = true;
        QuitUserInterface(0);
    });
    PostMessageW(main_window_, WM_KEYDOWN, VK_F5, 1);
    EXPECT_EQ(RunUserInterface(), 0);
    EXPECT_TRUE(reset);
    EXPECT_EQ(g_exits, 0);
}

// A message box of the start-up (outside any callback) is dismissed when the session ends,
// and the exit sequence runs the moment it closes, before the code that showed it goes on.
TEST_F(Win32Session, StartupMessageBoxGoesAndTheExitRunsBeforeTheProgramGoesOn) {
    std::thread session([this] {
        if (await_box() != nullptr) {
            SendMessageW(own_, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
            SendMessageW(own_, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        }
    });
    EXPECT_EQ(MessagePopup("Restore Error", "Unable to find Restore File"), 0);
    EXPECT_EQ(g_exits, 1);
    session.join();
}

// Inside a callback: the query cuts into nothing, but when the session does end the exit
// sequence has run before WM_ENDSESSION is answered (the process may end right after).
TEST_F(Win32Session, EndSessionInsideACallbackRunsTheExitBeforeItIsAnswered) {
    int after_query = -1;
    int after_end = -1;
    bool box_returned = false;
    rte_test::on("CB_Reset", [&](const rte_test::Call&) {
        std::atomic<bool> done{false};
        std::thread session([&] {
            if (await_box() != nullptr) {
                SendMessageW(own_, WM_QUERYENDSESSION, 0, 0);
                after_query = g_exits;
                SendMessageW(own_, WM_ENDSESSION, TRUE, 0);
                after_end = g_exits;
            }
            done = true;
        });
        EXPECT_EQ(MessagePopup("Restore Error", "text"), 0);
        box_returned = true;
        // The callback goes on with its waits, in which the session's end arrives.
        for (int i = 0; i < 100 && !done; ++i)
            Delay(0.05);
        session.join();
    });
    int result = 0;
    ASSERT_EQ(CallCtrlCallback(main_, PANELMAIN_PRBS_RESET_BUTTON, EVENT_COMMIT, 0, 0, &result), 0);
    EXPECT_EQ(after_query, 0) << "no callback is cut into while the session may go on";
    EXPECT_EQ(after_end, 1);
    EXPECT_TRUE(box_returned);
    EXPECT_EQ(g_exits, 1) << "once";
}

// Ctrl+Break in the console while a callback puts up a message box: the box goes (whether the
// request comes just before it shows or while it is up) and the exit sequence runs once the
// callback has ended.
TEST_F(Win32Session, ConsoleBreakDismissesTheBoxAndWaitsForTheCallback) {
    int inside = -1;
    rte_test::on("CB_Reset", [&](const rte_test::Call&) {
        ASSERT_TRUE(send_ctrl_break());
        EXPECT_EQ(MessagePopup("Restore Error", "text"), 0);
        inside = g_exits;
    });
    int result = 0;
    ASSERT_EQ(CallCtrlCallback(main_, PANELMAIN_PRBS_RESET_BUTTON, EVENT_COMMIT, 0, 0, &result), 0);
    EXPECT_EQ(inside, 0) << "no callback is cut into";
    EXPECT_EQ(g_exits, 1);
}

// A second copy of the program broadcasts the request; the running copy's main window comes
// to the front over another program's window.
TEST_F(Win32Session, FrontRequestBringsThePanelForward) {
    const UINT message = RegisterWindowMessageW(L"veld-test.front");
    ASSERT_NE(message, 0u);
    veld::rte::FrontRequests requests;
    requests.message = message;
    veld::rte::BringToFrontOnRequest(requests, main_);
    ASSERT_EQ(DisplayPanel(main_), 0);
    HWND other = CreateWindowExW(0, L"STATIC", L"Another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    static_cast<void>(SetForegroundWindow(other));
    pump();
    ASSERT_EQ(GetForegroundWindow(), other);
    ShowWindow(main_window_, SW_MINIMIZE);
    pump();

    static_cast<void>(AllowSetForegroundWindow(ASFW_ANY));  // as the second copy does
    ASSERT_NE(PostMessageW(HWND_BROADCAST, message, 0, 0), 0);
    for (int i = 0; i < 100 && GetForegroundWindow() != main_window_; ++i) {
        pump();
        Sleep(10);
    }
    EXPECT_EQ(GetForegroundWindow(), main_window_);
    EXPECT_FALSE(IsIconic(main_window_)) << "restored from the task bar";
    DestroyWindow(other);
}

}  // namespace
