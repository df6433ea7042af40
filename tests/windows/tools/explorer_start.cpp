// Starts a program as Explorer or the Start menu does: detached, with no console and no
// standard handles, so the program cannot print through an inherited output. While it runs,
// prints the titles and texts of the windows it shows (each line "window: TITLE | TEXT"), and
// at its end its exit status.
//   explorer_start.exe PROGRAM.exe [ARGS...]   exits with the program's own exit status
#include <windows.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

struct Search {
    DWORD pid;
    std::set<std::wstring>* seen;
};

std::wstring text_of(HWND hwnd) {
    // Across processes WM_GETTEXT is marshalled by the system; bounded by the buffer.
    wchar_t buf[4096] = {};
    const LRESULT n = SendMessageTimeoutW(hwnd, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buf),
                                          SMTO_ABORTIFHUNG, 1000, nullptr);
    return n != 0 ? std::wstring(buf) : std::wstring();
}

BOOL CALLBACK child_text(HWND child, LPARAM lp) {
    auto* all = reinterpret_cast<std::wstring*>(lp);
    const std::wstring t = text_of(child);
    if (!t.empty()) {
        if (!all->empty())
            *all += L" | ";
        *all += t;
    }
    return TRUE;
}

BOOL CALLBACK top_window(HWND hwnd, LPARAM lp) {
    auto* s = reinterpret_cast<Search*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != s->pid || !IsWindowVisible(hwnd))
        return TRUE;
    std::wstring line = text_of(hwnd) + L" | ";
    std::wstring children;
    EnumChildWindows(hwnd, child_text, reinterpret_cast<LPARAM>(&children));
    for (wchar_t& c : children)
        if (c == L'\r' || c == L'\n')
            c = L' ';
    line += children;
    if (s->seen->insert(line).second) {
        char utf8[8192] = {};
        WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, utf8, sizeof utf8 - 1, nullptr, nullptr);
        std::printf("window: %s\n", utf8);
        std::fflush(stdout);
    }
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t* /*argv*/[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: explorer_start PROGRAM.exe [ARGS...]\n");
        return 2;
    }
    // The command line after our own name, as given.
    const wchar_t* line = GetCommandLineW();
    bool quoted = false;
    for (; *line != L'\0'; ++line) {
        if (*line == L'"')
            quoted = !quoted;
        else if (*line == L' ' && !quoted)
            break;
    }
    while (*line == L' ')
        ++line;
    std::wstring command = line;

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION pi{};
    // No handles inherited and no console: what Explorer gives a program it starts.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &si, &pi)) {
        std::fprintf(stderr, "explorer_start: cannot start the program (error %lu)\n",
                     GetLastError());
        return 2;
    }
    CloseHandle(pi.hThread);
    std::set<std::wstring> seen;
    Search search{pi.dwProcessId, &seen};
    while (WaitForSingleObject(pi.hProcess, 50) == WAIT_TIMEOUT)
        EnumWindows(top_window, reinterpret_cast<LPARAM>(&search));
    DWORD status = 0;
    GetExitCodeProcess(pi.hProcess, &status);
    CloseHandle(pi.hProcess);
    std::printf("exit status: %lu\n", status);
    return static_cast<int>(status);
}
