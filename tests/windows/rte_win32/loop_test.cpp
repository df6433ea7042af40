// The run-time's rules on the Win32 loop: message boxes are modal and go when answered; a Delay
// takes its time and lets nothing else run; timer ticks never start inside a callback, come
// once (coalesced) after it, and are not polled for while they must wait.
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock/clock.h"
#include "platform/rte/rte.h"
#include "platform/rte/win32/view_impl.h"
#include "tests/windows/rte_win32/win32_panels.h"
#include "ui/main_uir.h"

namespace {

using rte_test::calls_of;
using std::chrono::steady_clock;

/// Looks for the message box titled @p title for up to five seconds. @return it, or null.
HWND await_box(const wchar_t* title) {
    for (int i = 0; i < 500; ++i) {
        if (HWND box = FindWindowW(L"#32770", title))
            return box;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
}

BOOL CALLBACK find_text(HWND hwnd, LPARAM lp) {
    auto* found = reinterpret_cast<std::wstring*>(lp);
    const std::wstring text = rte_test::text_of(hwnd);
    if (text.find(L"Too Many Retries") != std::wstring::npos) {
        *found = text;
        return FALSE;
    }
    return TRUE;
}

class Win32Loop : public rte_test::Win32Panels {
  protected:
    /// Runs the loop until a callback quits it; after @p seconds a watchdog closes the main
    /// window and the loop ends through the exit callback, failing the test.
    int run_with_limit(double seconds) {
        std::atomic<bool> done{false};
        std::atomic<bool> fired{false};
        HWND window = main_window_;
        std::thread watchdog([&] {
            const auto until = steady_clock::now() + std::chrono::duration<double>(seconds);
            while (!done && steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!done) {
                fired = true;
                PostMessageW(window, WM_CLOSE, 0, 0);
            }
        });
        rte_test::on("file_exit1", [](const rte_test::Call&) { QuitUserInterface(-1); });
        const int result = RunUserInterface();
        done = true;
        watchdog.join();
        EXPECT_FALSE(fired) << "the loop did not end by itself";
        return result;
    }
};

// The box disables every panel while it is up, shows the text, and returns once answered.
TEST_F(Win32Loop, MessageBoxIsModalAndReturnsWhenAnswered) {
    ASSERT_EQ(DisplayPanel(debug_), 0);
    HWND debug_window = rte_test::panel_window(debug_);
    bool main_enabled = true;
    bool debug_enabled = true;
    std::wstring text;
    std::thread operator_([&] {
        HWND box = await_box(L"Bug Detected");
        if (box == nullptr)
            return;
        main_enabled = IsWindowEnabled(main_window_) != FALSE;
        debug_enabled = IsWindowEnabled(debug_window) != FALSE;
        EnumChildWindows(box, &find_text, reinterpret_cast<LPARAM>(&text));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(MessagePopup("Bug Detected", "writeFtBus Too Many Retries"), 0);
    operator_.join();
    EXPECT_FALSE(main_enabled);
    EXPECT_FALSE(debug_enabled);
    EXPECT_EQ(text, L"writeFtBus Too Many Retries");
    EXPECT_TRUE(IsWindowEnabled(main_window_));
    EXPECT_TRUE(IsWindowEnabled(debug_window));
}

// A Delay inside a callback takes at least its time. No timer tick, no input and no other
// callback runs meanwhile, although the main panel's 0.5 s tick falls due inside it.
TEST_F(Win32Loop, DelayTakesItsTimeAndRunsNothingElse) {
    bool inside = false;
    std::vector<double> waited;
    rte_test::on("CB_Timer",
                 [&](const rte_test::Call&) { EXPECT_FALSE(inside) << "a tick inside"; });
    rte_test::on("CB_Reset", [&](const rte_test::Call&) {
        inside = true;
        PostMessageW(main_window_, WM_KEYDOWN, VK_F9, 1);  // waits for the callback's end
        for (const double d : {0.05, 0.6, 0.003}) {
            const auto t0 = steady_clock::now();
            EXPECT_EQ(Delay(d), 0);
            waited.push_back(std::chrono::duration<double>(steady_clock::now() - t0).count());
        }
        const auto t0 = steady_clock::now();
        for (int i = 0; i < 100; ++i)
            Delay(0.003);
        waited.push_back(std::chrono::duration<double>(steady_clock::now() - t0).count());
        EXPECT_THAT(calls_of("open_debug_panel"), ::testing::IsEmpty());
        inside = false;
    });
    rte_test::on("open_debug_panel", [](const rte_test::Call&) { QuitUserInterface(0); });
    PostMessageW(main_window_, WM_KEYDOWN, VK_F5, 1);
    EXPECT_EQ(run_with_limit(20.0), 0);
    ASSERT_EQ(waited.size(), 4u);
    EXPECT_GE(waited[0], 0.05);
    EXPECT_GE(waited[1], 0.6);
    EXPECT_GE(waited[2], 0.003);
    EXPECT_GE(waited[3], 0.3);
    EXPECT_THAT(calls_of("open_debug_panel", EVENT_COMMIT), ::testing::SizeIs(1));
}

class Win32VirtualLoop : public Win32Loop {
  protected:
    void SetUp() override {
        veld::install_clock(&clock_);
        ASSERT_NO_FATAL_FAILURE(Win32Loop::SetUp());
    }
    veld::VirtualClock clock_;
};

// A callback that runs ten seconds long: no tick starts inside it, and each timer's missed
// ticks come once, right after it.
TEST_F(Win32VirtualLoop, TicksWaitForTheCallbackAndComeOnce) {
    bool inside = false;
    double reset_end = -1.0;
    rte_test::on("CB_Timer", [&](const rte_test::Call& c) {
        EXPECT_FALSE(inside);
        if (c.time >= reset_end && reset_end >= 0.0)
            QuitUserInterface(0);
    });
    rte_test::on("CB_Reset", [&](const rte_test::Call&) {
        inside = true;
        clock_.advance(veld::seconds_to_duration(10.0));
        ASSERT_EQ(ProcessPendingInput(), 0);
        ASSERT_EQ(Delay(0.5), 0);
        reset_end = Timer();
        inside = false;
    });
    PostMessageW(main_window_, WM_KEYDOWN, VK_F5, 1);
    EXPECT_EQ(run_with_limit(20.0), 0);
    EXPECT_THAT(calls_of("CB_Timer"), ::testing::SizeIs(1)) << "the missed ticks, coalesced";
    EXPECT_THAT(calls_of("CBTimer_DEBUG"), ::testing::SizeIs(1));
}

/// Counts the timer messages the view's own window receives.
std::atomic<int> g_view_timers{0};
HWND g_own = nullptr;
LRESULT CALLBACK count_timers(int code, WPARAM wp, LPARAM lp) {
    const auto* m = reinterpret_cast<const MSG*>(lp);
    if (code == HC_ACTION && m->message == WM_TIMER && m->hwnd == g_own)
        ++g_view_timers;
    return CallNextHookEx(nullptr, code, wp, lp);
}

// Ticks that fall due while a message box is open wait for it without polling: nothing wakes
// the program for them meanwhile, and they run once (coalesced) when the box has gone.
TEST_F(Win32VirtualLoop, TicksDueDuringAMessageBoxWaitWithoutPolling) {
    g_own = veld::rte::win32::view().own_window();
    std::size_t ticks_before_box = 0;
    int timers_during_box = -1;
    rte_test::on("CB_Reset", [&](const rte_test::Call&) {
        ticks_before_box = calls_of("CB_Timer").size();
        std::thread operator_([&] {
            HWND box = await_box(L"Bug Detected");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            timers_during_box = g_view_timers.load();
            if (box != nullptr)
                PostMessageW(box, WM_COMMAND, IDOK, 0);
        });
        clock_.advance(veld::seconds_to_duration(10.0));  // every timer's tick is overdue
        HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, &count_timers, nullptr, GetCurrentThreadId());
        EXPECT_EQ(MessagePopup("Bug Detected", "writeFtBus Too Many Retries"), 0);
        UnhookWindowsHookEx(hook);
        operator_.join();
        EXPECT_EQ(calls_of("CB_Timer").size(), ticks_before_box);
        rte_test::on("CB_Timer", [](const rte_test::Call&) { QuitUserInterface(0); });
    });
    PostMessageW(main_window_, WM_KEYDOWN, VK_F5, 1);
    EXPECT_EQ(run_with_limit(20.0), 0);
    EXPECT_LE(timers_during_box, 2) << "the view polled for the ticks while the box was open";
    EXPECT_EQ(calls_of("CB_Timer").size(), ticks_before_box + 1) << "one tick, coalesced";
}

}  // namespace
