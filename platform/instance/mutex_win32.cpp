#include "platform/instance/mutex_win32.h"

#include <windows.h>

#include "platform/files/wide_text.h"

namespace veld::instance::win32 {

MutexResult create_mutex(bool initialOwner, const std::string& name) {
    MutexResult r;
    r.handle = CreateMutexW(nullptr, initialOwner ? TRUE : FALSE, files::widen(name).c_str());
    r.error = GetLastError();
    return r;
}

bool release_mutex(void* handle) {
    return ReleaseMutex(static_cast<HANDLE>(handle)) != 0;
}

bool close_handle(void* handle) {
    return CloseHandle(static_cast<HANDLE>(handle)) != 0;
}

unsigned register_message(const std::string& name) {
    return RegisterWindowMessageW(files::widen(name).c_str());
}

bool broadcast_to_front(unsigned message) {
    // Windows gives the foreground only to a process the user works with: the running copy
    // may take it because this one, which the user just started, allows it.
    static_cast<void>(AllowSetForegroundWindow(ASFW_ANY));  // refused: the window flashes
    return PostMessageW(HWND_BROADCAST, message, 0, 0) != 0;
}

std::string error_words(std::uint32_t error) {
    return files::system_message(error);
}

}  // namespace veld::instance::win32
