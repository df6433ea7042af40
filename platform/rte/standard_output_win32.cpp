#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

#include "platform/rte/standard_output.h"

namespace veld::rte {
namespace {

/// The window keeps the newest text up to this size.
constexpr std::size_t kMaxShown = 16 * 1024;
constexpr UINT kTextMessage = WM_APP + 1;
constexpr wchar_t kWindowClass[] = L"veld5170.StandardOutput";

std::atomic<bool> g_panels_shown{false};
HANDLE g_read_end = nullptr;
/// The pipe's end that feeds the window: printed text goes here where the C run-time's streams
/// could not be bound to it.
HANDLE g_write_end = nullptr;
/// The C run-time's stdout and stderr write into the pipe.
bool g_streams_bound = false;
std::atomic<HWND> g_window{nullptr};
HANDLE g_window_ready = nullptr;

bool is_usable(HANDLE h) {
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

std::wstring widen_lines(const std::string& text) {
    // The edit control breaks lines only at CR LF.
    std::string crlf;
    crlf.reserve(text.size() + 16);
    for (const char c : text) {
        if (c == '\n' && (crlf.empty() || crlf.back() != '\r'))
            crlf += '\r';
        crlf += c;
    }
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, crlf.data(), static_cast<int>(crlf.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, crlf.data(), static_cast<int>(crlf.size()), out.data(), n);
    return out;
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CREATE: {
            const HWND edit = CreateWindowExW(
                0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY, 0,
                0, 0, 0, hwnd, reinterpret_cast<HMENU>(1), nullptr, nullptr);
            SendMessageW(edit, WM_SETFONT,
                         reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
            return 0;
        }
        case WM_SIZE:
            MoveWindow(GetDlgItem(hwnd, 1), 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
            return 0;
        case kTextMessage: {
            auto* text = reinterpret_cast<std::string*>(lp);
            const HWND edit = GetDlgItem(hwnd, 1);
            const int length = GetWindowTextLengthW(edit);
            SendMessageW(edit, EM_SETSEL, length, length);
            SendMessageW(edit, EM_REPLACESEL, FALSE,
                         reinterpret_cast<LPARAM>(widen_lines(*text).c_str()));
            delete text;
            if (!IsWindowVisible(hwnd))
                ShowWindow(hwnd, SW_SHOWNORMAL);
            return 0;
        }
        case WM_CLOSE:
            // Closing the text window hides it; the program goes on.
            ShowWindow(hwnd, SW_HIDE);
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

/// The window's own thread: it is shown while the program's thread waits (a refused second
/// copy spends its 2 s in a Delay that serves no window).
DWORD WINAPI window_thread(void*) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kWindowClass;
    wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    RegisterClassExW(&wc);
    wchar_t title[MAX_PATH] = L"veld5170";
    const HWND hwnd =
        CreateWindowExW(WS_EX_TOPMOST, kWindowClass, title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                        CW_USEDEFAULT, 420, 160, nullptr, nullptr, wc.hInstance, nullptr);
    g_window.store(hwnd);
    SetEvent(g_window_ready);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

/// Reads what the program prints and hands it to the window while no panel is shown.
DWORD WINAPI reader_thread(void*) {
    char buf[4096];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(g_read_end, buf, sizeof buf, &n, nullptr) || n == 0)
            return 0;
        if (g_panels_shown.load())
            continue;
        if (g_window.load() == nullptr) {
            g_window_ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            const HANDLE t = CreateThread(nullptr, 0, window_thread, nullptr, 0, nullptr);
            if (t == nullptr || g_window_ready == nullptr)
                continue;
            CloseHandle(t);
            WaitForSingleObject(g_window_ready, 5000);
        }
        const HWND hwnd = g_window.load();
        auto* text = new std::string(buf, std::min<std::size_t>(n, kMaxShown));
        if (hwnd == nullptr || !PostMessageW(hwnd, kTextMessage, 0, reinterpret_cast<LPARAM>(text)))
            delete text;
    }
}

/// Points the C run-time's stdout and stderr at @p handle. @return true when both write there.
/// A C run-time may refuse to re-open a stream that never had a descriptor (Wine's does, for
/// a program started with no standard handles): print_out then writes to the pipe itself.
bool bind_streams(HANDLE handle) {
    static_cast<void>(SetStdHandle(STD_OUTPUT_HANDLE, handle));
    static_cast<void>(SetStdHandle(STD_ERROR_HANDLE, handle));
    // A windowed program starts with no valid descriptors 1 and 2: give them one first.
    if (std::freopen("NUL", "w", stdout) == nullptr || std::freopen("NUL", "w", stderr) == nullptr)
        return false;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_TEXT);
    if (fd < 0)
        return false;
    return _dup2(fd, _fileno(stdout)) == 0 && _dup2(fd, _fileno(stderr)) == 0;
}

}  // namespace

void attach_standard_output() {
    static bool done = false;
    if (done)
        return;
    done = true;
    // Redirected by whoever started us: the C run-time already writes there.
    if (is_usable(GetStdHandle(STD_OUTPUT_HANDLE)))
        return;
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        // Started from a console: print there. Failing, the lines go nowhere, as before.
        static_cast<void>(std::freopen("CONOUT$", "w", stdout));
        static_cast<void>(std::freopen("CONOUT$", "w", stderr));
        return;
    }
    if (!CreatePipe(&g_read_end, &g_write_end, nullptr, 0))
        return;
    g_streams_bound = bind_streams(g_write_end);
    const HANDLE t = CreateThread(nullptr, 0, reader_thread, nullptr, 0, nullptr);
    if (t != nullptr)
        CloseHandle(t);
}

void print_out(std::string_view text, bool error) {
    if (g_write_end != nullptr && !g_streams_bound) {
        // Straight into the pipe the window reads; a line the window cannot show is lost, as
        // it would be without a console.
        while (!text.empty()) {
            DWORD written = 0;
            const auto ask = static_cast<DWORD>(std::min<std::size_t>(text.size(), 4096));
            if (!WriteFile(g_write_end, text.data(), ask, &written, nullptr) || written == 0)
                return;
            text.remove_prefix(written);
        }
        return;
    }
    FILE* stream = error ? stderr : stdout;
    // Nothing to do where the output is gone: the program goes on as it would.
    static_cast<void>(std::fwrite(text.data(), 1, text.size(), stream));
    static_cast<void>(std::fflush(stream));
}

void standard_output_panels_shown() {
    g_panels_shown.store(true);
}

}  // namespace veld::rte
