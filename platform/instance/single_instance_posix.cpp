#include "platform/instance/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t kMaxNameLength = 64;
constexpr std::size_t kMaxHandles = 8;

struct Guard {
    int fd = -1;         ///< the open lock file; -1 when the slot is free
    bool owned = false;  ///< this handle holds the lock
};

std::array<Guard, kMaxHandles> g_guards;
thread_local DWORD g_lastError = ERROR_SUCCESS;
std::string g_lockDirectory;

bool valid_name(const char* name) {
    if (name == nullptr)
        return false;
    const std::size_t length = std::strlen(name);
    if (length == 0 || length > kMaxNameLength)
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = name[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return name[0] != '.';
}

// A directory we may trust with the lock file: a real directory (not a link), owned by us and
// writable by no one else.
bool private_directory(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string lock_directory() {
    if (!g_lockDirectory.empty())
        return g_lockDirectory;
    const std::string runtime = "/run/user/" + std::to_string(geteuid());
    if (private_directory(runtime))
        return runtime;
    const std::string fallback = "/tmp/veld5170-" + std::to_string(geteuid());
    if (mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return private_directory(fallback) ? fallback : std::string{};
}

Guard* guard_of(HANDLE handle) {
    for (Guard& g : g_guards) {
        if (static_cast<void*>(&g) == handle && g.fd >= 0)
            return &g;
    }
    return nullptr;
}

}  // namespace

HANDLE CreateMutexA(void* securityAttributes, BOOL initialOwner, const char* name) {
    if (securityAttributes != nullptr || !valid_name(name)) {
        g_lastError = ERROR_INVALID_NAME;
        return nullptr;
    }
    Guard* slot = nullptr;
    for (Guard& g : g_guards) {
        if (g.fd < 0) {
            slot = &g;
            break;
        }
    }
    if (slot == nullptr) {
        g_lastError = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    const std::string directory = lock_directory();
    if (directory.empty()) {
        g_lastError = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    const std::string path = directory + "/" + name + ".lock";
    // O_NOFOLLOW: a link planted under the lock's name is refused, never followed.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        g_lastError = (errno == ENOENT) ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        g_lastError = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    slot->fd = fd;
    slot->owned = false;
    // Another holder of the lock is another running copy: the handle is still valid, as a
    // named mutex opened a second time is, and the caller learns of it from the error code.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        g_lastError = (errno == EWOULDBLOCK) ? ERROR_ALREADY_EXISTS : ERROR_ACCESS_DENIED;
        return slot;
    }
    if (initialOwner != 0) {
        slot->owned = true;
    } else {
        // The lock was only a probe of whether someone else holds it.
        static_cast<void>(flock(fd, LOCK_UN));
    }
    g_lastError = ERROR_SUCCESS;
    return slot;
}

DWORD GetLastError() {
    return g_lastError;
}

BOOL ReleaseMutex(HANDLE mutex) {
    Guard* g = guard_of(mutex);
    if (g == nullptr) {
        g_lastError = ERROR_INVALID_HANDLE;
        return 0;
    }
    if (!g->owned) {
        g_lastError = ERROR_NOT_OWNER;
        return 0;
    }
    if (flock(g->fd, LOCK_UN) != 0) {
        g_lastError = ERROR_ACCESS_DENIED;
        return 0;
    }
    g->owned = false;
    g_lastError = ERROR_SUCCESS;
    return 1;
}

BOOL CloseHandle(HANDLE mutex) {
    Guard* g = guard_of(mutex);
    if (g == nullptr) {
        g_lastError = ERROR_INVALID_HANDLE;
        return 0;
    }
    // Closing the descriptor drops a lock still held through it.
    const int result = close(g->fd);
    g->fd = -1;
    g->owned = false;
    g_lastError = result == 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    return result == 0 ? 1 : 0;
}

namespace veld::instance {
void set_lock_directory(const char* directory) {
    g_lockDirectory = directory != nullptr ? directory : "";
}
}  // namespace veld::instance
