#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/instance/front_socket.h"
#include "platform/instance/lock_folder.h"
#include "platform/instance/single_instance.h"

namespace {

constexpr std::size_t kMaxNameLength = 64;
constexpr std::size_t kMaxHandles = 8;

/// Places a guard takes its lock in: the runtime folder, /run/user/<uid>, the home's folder.
constexpr std::size_t kMaxPlaces = 3;

struct Guard {
    int fd = -1;  ///< the lock file of the first place; -1 when the slot is free
    std::array<int, kMaxPlaces> more{-1, -1, -1};  ///< the lock files of the later places
    int folder = -1;     ///< the private folder of the running copy's requests to come to the front
    int front = -1;      ///< the socket that takes requests to come to the front; -1: none
    bool owned = false;  ///< this handle holds the lock
    std::string name;    ///< the guard's name
};

std::array<Guard, kMaxHandles> g_guards;
thread_local DWORD g_lastError = ERROR_SUCCESS;
std::string g_lockDirectory;
std::unique_ptr<veld::instance::LockPlaces> g_places;
std::string g_failure;

bool valid_name(const char* name) {
    if (name == nullptr)
        return false;
    const std::size_t length = strnlen(name, kMaxNameLength + 1);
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

Guard* guard_of(HANDLE handle) {
    for (Guard& g : g_guards) {
        if (static_cast<void*>(&g) == handle && g.fd >= 0)
            return &g;
    }
    return nullptr;
}

HANDLE fail(DWORD error, std::string why) {
    g_lastError = error;
    g_failure = std::move(why);
    return nullptr;
}

/// Opens the lock file in the private folder @p dir. @return the descriptor, or -1 with
/// @p why filled. Nothing but a regular file of this user will do: a link, FIFO, folder or
/// someone else's file under the lock's name is refused, never followed or waited on.
int open_lock_file(int dir, const std::string& file, std::string& why) {
    const int fd = openat(dir, file.c_str(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        why = errno == ELOOP ? "is a link" : std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        why = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = "is not a regular file";
    } else if (st.st_uid != geteuid()) {
        why = "belongs to another user";
    } else {
        return fd;
    }
    close(fd);
    return -1;
}

/// A lock file opened in one place, with its folder.
struct PlacedLock {
    int fd = -1;
    int folder = -1;
    std::string path;
};

/// Opens the lock file @p file in every place where it can be: each private folder where
/// nothing foreign stands under the lock's name. A link, FIFO or folder there passes the place
/// over, as an unsafe folder does; the guard holds in the others, without anything of the
/// user's being removed.
/// @return the choice; @p locks then holds the lock files opened, in the places' order.
veld::instance::FolderChoice open_lock_files(const std::string& file,
                                             std::vector<PlacedLock>& locks) {
    const veld::instance::TryFolder tryFolder = [&](int folder, const std::string& where) {
        std::string why;
        PlacedLock lock;
        lock.path = where + "/" + file;
        if (locks.size() >= kMaxPlaces)
            return "the lock " + lock.path + " is one place too many";
        lock.fd = open_lock_file(folder, file, why);
        if (lock.fd < 0)
            return "the lock " + lock.path + " " + why;
        // Kept for the socket of the requests to come to the front, which lives beside the
        // lock; without it there are no such requests, and the guard holds all the same.
        lock.folder = fcntl(folder, F_DUPFD_CLOEXEC, 0);
        locks.push_back(lock);
        return std::string();
    };
    if (!g_lockDirectory.empty())
        return veld::instance::settle_in_given_folder(g_lockDirectory, tryFolder);
    if (g_places)
        return veld::instance::settle_in_lock_folder(*g_places, tryFolder);
    return veld::instance::settle_in_lock_folder(veld::instance::default_lock_places(), tryFolder);
}

void close_locks(std::vector<PlacedLock>& locks) {
    for (const PlacedLock& l : locks) {
        close(l.fd);
        if (l.folder >= 0)
            close(l.folder);
    }
    locks.clear();
}

/// Takes the lock in every place, in the places' order, so that two copies that meet in any
/// place see each other. @return -1 when every lock was taken; the index of the first lock
/// that another holder has (those taken before it are given back); or -2 with @p error set
/// when a lock cannot be taken at all.
int lock_every_place(const std::vector<PlacedLock>& locks, int& error) {
    for (std::size_t i = 0; i < locks.size(); ++i) {
        if (flock(locks[i].fd, LOCK_EX | LOCK_NB) == 0)
            continue;
        error = errno;
        for (std::size_t j = 0; j < i; ++j)
            static_cast<void>(flock(locks[j].fd, LOCK_UN));  // closing the file would drop it too
        return error == EWOULDBLOCK ? static_cast<int>(i) : -2;
    }
    return -1;
}

/// Applies @p op (LOCK_UN) to every lock file of @p g. @return false when one failed.
bool each_lock(const Guard& g, int op) {
    bool ok = flock(g.fd, op) == 0;
    for (const int fd : g.more) {
        if (fd >= 0)
            ok = flock(fd, op) == 0 && ok;
    }
    return ok;
}

}  // namespace

HANDLE CreateMutexA(void* securityAttributes, BOOL initialOwner, const char* name) {
    if (securityAttributes != nullptr || !valid_name(name))
        return fail(ERROR_INVALID_NAME, "the guard's name is not valid");
    Guard* slot = nullptr;
    for (Guard& g : g_guards) {
        if (g.fd < 0) {
            slot = &g;
            break;
        }
    }
    if (slot == nullptr)
        return fail(ERROR_NOT_ENOUGH_MEMORY, "too many guards open");

    std::vector<PlacedLock> locks;
    const veld::instance::FolderChoice choice = open_lock_files(std::string(name) + ".lock", locks);
    if (!choice.settled || locks.empty()) {
        close_locks(locks);
        return fail(choice.anyPrivate ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND, choice.why);
    }

    int error = 0;
    const int busy = lock_every_place(locks, error);
    if (busy == -2) {
        const std::string path = locks.front().path;
        close_locks(locks);
        return fail(ERROR_ACCESS_DENIED,
                    "the lock " + path + " cannot be taken: " + std::strerror(error));
    }
    // The running copy takes its requests beside its first lock; a second copy asks there:
    // beside the first lock it found held.
    const std::size_t front = busy >= 0 ? static_cast<std::size_t>(busy) : 0;
    slot->fd = locks.front().fd;
    slot->more.fill(-1);
    for (std::size_t i = 1; i < locks.size(); ++i)
        slot->more[i - 1] = locks[i].fd;
    slot->folder = locks[front].folder;
    for (std::size_t i = 0; i < locks.size(); ++i) {
        if (i != front && locks[i].folder >= 0)
            close(locks[i].folder);
    }
    slot->front = -1;
    slot->name = name;
    slot->owned = false;
    g_failure.clear();
    // Another holder of the lock is another running copy: the handle is still valid, as a
    // named mutex opened a second time is, and the caller learns of it from the error code.
    if (busy >= 0) {
        g_lastError = ERROR_ALREADY_EXISTS;
        return slot;
    }
    if (initialOwner != 0) {
        slot->owned = true;
    } else {
        // The locks were only a probe of whether someone else holds them.
        static_cast<void>(each_lock(*slot, LOCK_UN));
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
    if (!each_lock(*g, LOCK_UN)) {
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
    // The socket's name goes while the lock is still held: a copy that takes the lock next
    // binds a name of its own.
    veld::instance::stop_front_requests(g->folder, g->front, g->name);
    if (g->folder >= 0)
        close(g->folder);
    g->folder = -1;
    g->front = -1;
    // Closing the descriptors drops a lock still held through them.
    for (int& fd : g->more) {
        if (fd >= 0)
            static_cast<void>(close(fd));  // the first file's close tells the caller
        fd = -1;
    }
    const int result = close(g->fd);
    g->fd = -1;
    g->owned = false;
    g_lastError = result == 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    return result == 0 ? 1 : 0;
}

namespace veld::instance {

LockPlaces default_lock_places() {
    LockPlaces places;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"))
        places.runtimeDir = std::string(runtime, strnlen(runtime, 4096));
    places.runUserDir = "/run/user/" + std::to_string(geteuid());
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        // The process's own user, when the environment does not say.
        const passwd* entry = getpwuid(geteuid());
        home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    if (home != nullptr)
        places.home = std::string(home, strnlen(home, 4096));
    return places;
}

void set_lock_places(const LockPlaces* places) {
    g_places = places != nullptr ? std::make_unique<LockPlaces>(*places) : nullptr;
}

void set_lock_directory(const char* directory) {
    g_lockDirectory = directory != nullptr ? directory : "";
}

const std::string& guard_failure() {
    return g_failure;
}

int listen_for_front_requests(HANDLE guard) {
    Guard* g = guard_of(guard);
    if (g == nullptr || !g->owned || g->folder < 0)
        return -1;
    if (g->front < 0)
        g->front = start_front_requests(g->folder, g->name);
    return g->front;
}

bool ask_for_front(HANDLE guard) {
    const Guard* g = guard_of(guard);
    return g != nullptr && g->folder >= 0 && send_front_request(g->folder, g->name);
}

}  // namespace veld::instance
