// Sends a program the messages Windows sends at a log-off: WM_QUERYENDSESSION to each of its
// top-level windows, then WM_ENDSESSION, TRUE when the session ends or FALSE when another
// program cancelled the log-off. The program is found by the title of one of its windows.
//   session_end.exe end|cancel "WINDOW TITLE"
// Prints each window's answer to the question; exits 0 when the messages were delivered, 1 when
// no such window exists, 2 on a usage error.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <vector>

namespace {

struct Search {
    DWORD pid;
    std::vector<HWND>* windows;
};

BOOL CALLBACK collect(HWND hwnd, LPARAM lp) {
    auto* s = reinterpret_cast<Search*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == s->pid)
        s->windows->push_back(hwnd);
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
    if (argc != 3 || (std::wcscmp(argv[1], L"end") != 0 && std::wcscmp(argv[1], L"cancel") != 0)) {
        std::fprintf(stderr, "usage: session_end end|cancel \"WINDOW TITLE\"\n");
        return 2;
    }
    const bool ending = std::wcscmp(argv[1], L"end") == 0;
    const HWND found = FindWindowW(nullptr, argv[2]);
    if (found == nullptr) {
        std::fprintf(stderr, "session_end: no window with that title\n");
        return 1;
    }
    std::vector<HWND> windows;
    Search search{0, &windows};
    GetWindowThreadProcessId(found, &search.pid);
    // Every top-level window of the process, hidden ones included, as the system does.
    EnumWindows(collect, reinterpret_cast<LPARAM>(&search));
    for (const HWND w : windows) {
        DWORD_PTR answer = 0;
        const LRESULT sent = SendMessageTimeoutW(w, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                                                 SMTO_NORMAL, 5000, &answer);
        std::printf("WM_QUERYENDSESSION: %s\n",
                    sent == 0 ? "no answer" : (answer != 0 ? "TRUE" : "FALSE"));
    }
    for (const HWND w : windows) {
        DWORD_PTR ignored = 0;
        static_cast<void>(SendMessageTimeoutW(w, WM_ENDSESSION, ending ? TRUE : FALSE,
                                              ENDSESSION_LOGOFF, SMTO_NORMAL, 20000, &ignored));
    }
    std::printf("WM_ENDSESSION: %s\n", ending ? "TRUE" : "FALSE");
    return 0;
}
