#include "platform/instance/lock_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace veld::instance {
namespace {

constexpr const char* kCacheFolder = ".cache";
constexpr const char* kOwnFolder = "veld5170";

/// Why @p fd is no private folder of ours; "" when it is one.
std::string not_private(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return std::strerror(errno);
    if (!S_ISDIR(st.st_mode))
        return "not a folder";
    if (st.st_uid != geteuid())
        return "belongs to another user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "others may write to it";
    return {};
}

/// Opens @p name (relative to @p at, or absolute) as a private folder; a link is refused.
/// @return the descriptor, or -1 with @p why filled.
int open_private(int at, const std::string& name, std::string& why) {
    const int fd = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        if ((error == ENOTDIR || error == ELOOP) &&
            fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            why = S_ISLNK(st.st_mode) ? "a link" : "not a folder";
        } else {
            why = std::strerror(error);
        }
        return -1;
    }
    why = not_private(fd);
    if (!why.empty()) {
        close(fd);
        return -1;
    }
    return fd;
}

/// Makes the private folder @p name in @p at unless it is there. @return false, with @p why
/// filled, when it is missing and cannot be made.
bool make_folder(int at, const char* name, std::string& why) {
    if (mkdirat(at, name, 0700) == 0 || errno == EEXIST)
        return true;
    why = std::strerror(errno);
    return false;
}

/// Opens, and makes when missing, the program's folder under @p home.
int open_home_folder(const std::string& home, std::string& path, std::string& why) {
    path = (home.empty() ? std::string("~") : home) + "/" + kCacheFolder + "/" + kOwnFolder;
    if (home.empty() || home[0] != '/') {
        why = "no home folder";
        return -1;
    }
    // The home and its cache folder are the user's own to arrange (either may be a link
    // elsewhere); only the program's folder, where the lock lives, must be private.
    const int homeFd = open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (homeFd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    int cacheFd = -1;
    if (make_folder(homeFd, kCacheFolder, why)) {
        cacheFd = openat(homeFd, kCacheFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (cacheFd < 0)
            why = std::strerror(errno);
    }
    close(homeFd);
    if (cacheFd < 0)
        return -1;
    const int fd =
        make_folder(cacheFd, kOwnFolder, why) ? open_private(cacheFd, kOwnFolder, why) : -1;
    close(cacheFd);
    return fd;
}

}  // namespace

LockFolder open_given_folder(const std::string& directory) {
    LockFolder folder;
    folder.path = directory;
    folder.fd = open_private(AT_FDCWD, directory, folder.why);
    if (folder.fd < 0)
        folder.why = directory + ": " + folder.why;
    return folder;
}

LockFolder open_lock_folder(const LockPlaces& places) {
    std::string refused;
    const auto note = [&refused](const std::string& place, const std::string& why) {
        refused += (refused.empty() ? "" : "; ") + place + ": " + why;
    };
    if (places.runtimeDir && !places.runtimeDir->empty()) {
        std::string why;
        const std::string& dir = *places.runtimeDir;
        const int fd = dir[0] == '/' ? open_private(AT_FDCWD, dir, why) : -1;
        if (fd >= 0)
            return LockFolder{fd, dir, {}};
        note("XDG_RUNTIME_DIR " + dir, dir[0] == '/' ? why : "not an absolute path");
    }
    {
        std::string why;
        const int fd = open_private(AT_FDCWD, places.runUserDir, why);
        if (fd >= 0)
            return LockFolder{fd, places.runUserDir, {}};
        note(places.runUserDir, why);
    }
    std::string path;
    std::string why;
    const int fd = open_home_folder(places.home, path, why);
    if (fd >= 0)
        return LockFolder{fd, path, {}};
    note(path, why);
    return LockFolder{-1, {}, "no private folder for its lock (" + refused + ")"};
}

}  // namespace veld::instance
