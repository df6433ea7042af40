/* The yardstick for the Windows program's wake-ups under Wine: the smallest Win32 program that
   does what the program must do with its debug panel open. One window, the two timers of the
   panels (0.5 s, the supervisor; 0.2 s, the debug refresh) and the seven 3 ms waits a second
   that the bridge's answers require (one in each refresh, one in each supervisor pass), and
   nothing else. scripts/measure-windows.sh builds it with mingw-w64 and runs it beside
   veld5170.exe.
     wake_anchor.exe TITLE */
#include <windows.h>

enum { kSupervisor = 1, kRefresh = 2 };

/* A 3 ms wait as Windows allows it: Sleep ends on the system's tick (15.6 ms unless a
   program narrows it), so a short wait takes a high-resolution waitable timer, as the
   program's own waits do. */
static HANDLE g_timer;

static void wait_3ms(void) {
    LARGE_INTEGER due;
    due.QuadPart = -30000; /* relative, in 100 ns units */
    if (g_timer != NULL && SetWaitableTimer(g_timer, &due, 0, NULL, NULL, FALSE))
        WaitForSingleObject(g_timer, INFINITE);
    else
        Sleep(3);
}

static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_TIMER:
            /* The bridge's answer is read after a fixed wait. */
            wait_3ms();
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR command, int show) {
    (void)previous;
    g_timer =
        CreateWaitableTimerExW(NULL, NULL, 0x00000002 /* high resolution */, TIMER_ALL_ACCESS);
    WNDCLASSW wc = {0};
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"WakeAnchor";
    if (!RegisterClassW(&wc))
        return 1;
    HWND hwnd = CreateWindowW(L"WakeAnchor", command && *command ? command : L"wake anchor",
                              WS_OVERLAPPEDWINDOW, 100, 100, 400, 300, NULL, NULL, instance, NULL);
    if (hwnd == NULL)
        return 1;
    CreateWindowW(L"STATIC", L"Two timers and seven 3 ms waits a second.", WS_CHILD | WS_VISIBLE,
                  10, 10, 360, 20, hwnd, NULL, instance, NULL);
    ShowWindow(hwnd, show);
    SetTimer(hwnd, kSupervisor, 500, NULL);
    SetTimer(hwnd, kRefresh, 200, NULL);
    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
