// The single-instance guard on Windows: the named kernel mutex. The system gives it up when
// the process ends, so a crash never leaves a stale guard. The name lives in the session's
// own namespace: each user at a terminal server runs a copy of their own.
#include <cstdio>
#include <map>
#include <string>

#include "platform/instance/mutex_win32.h"
#include "platform/instance/single_instance.h"

namespace {

/// Longest name taken, as on Linux.
constexpr std::size_t kMaxName = 64;

thread_local DWORD g_last_error = ERROR_SUCCESS;
std::string g_failure;
std::string g_scope;  ///< tests: a folder whose name the mutex's name carries
/// The full name of each open handle, for the requests to come to the front.
std::map<void*, std::string> g_names;

bool valid_name(const char* name) {
    std::size_t n = 0;
    for (; name[n] != '\0'; ++n) {
        const char c = name[n];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (!ok || n >= kMaxName)
            return false;
    }
    return n > 0;
}

/// A short, stable tag of the test folder (FNV-1a), so that the name stays short and legal.
std::string scope_tag(const std::string& folder) {
    std::uint64_t h = 1469598103934665603ull;
    for (const char c : folder) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

}  // namespace

HANDLE CreateMutexA(void* securityAttributes, BOOL initialOwner, const char* name) {
    g_failure.clear();
    if (securityAttributes != nullptr || name == nullptr || !valid_name(name)) {
        g_last_error = ERROR_INVALID_NAME;
        g_failure = "the guard's name is not valid";
        return nullptr;
    }
    std::string full = name;
    if (!g_scope.empty())
        full += "." + scope_tag(g_scope);
    const veld::instance::win32::MutexResult r =
        veld::instance::win32::create_mutex(initialOwner != 0, full);
    g_last_error = r.error;
    if (r.handle == nullptr)
        g_failure = veld::instance::win32::error_words(r.error);
    else
        g_names[r.handle] = full;
    return r.handle;
}

DWORD GetLastError() {
    return g_last_error;
}

BOOL ReleaseMutex(HANDLE mutex) {
    if (mutex == nullptr) {
        g_last_error = ERROR_INVALID_HANDLE;
        return 0;
    }
    return veld::instance::win32::release_mutex(mutex) ? 1 : 0;
}

BOOL CloseHandle(HANDLE mutex) {
    if (mutex == nullptr) {
        g_last_error = ERROR_INVALID_HANDLE;
        return 0;
    }
    g_names.erase(mutex);
    return veld::instance::win32::close_handle(mutex) ? 1 : 0;
}

namespace veld::instance {

void set_lock_directory(const char* directory) {
    g_scope = directory != nullptr ? directory : "";
}

const std::string& guard_failure() {
    return g_failure;
}

unsigned front_request_message(HANDLE guard) {
    const auto it = g_names.find(guard);
    return it == g_names.end() ? 0 : win32::register_message(it->second + ".front");
}

bool ask_for_front(HANDLE guard) {
    const unsigned message = front_request_message(guard);
    return message != 0 && win32::broadcast_to_front(message);
}

}  // namespace veld::instance
