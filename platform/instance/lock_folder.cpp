#include "platform/instance/lock_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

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

/// Offers the private folders to the caller, each once, and keeps the reasons of refusals.
class Offer {
  public:
    explicit Offer(const TryFolder& tryFolder) : tryFolder_(tryFolder) {}
    Offer(const Offer&) = delete;
    Offer& operator=(const Offer&) = delete;

    /// Offers the folder @p fd (which this closes) at @p path, unless it was offered already.
    void folder(int fd, const std::string& path) {
        struct stat st {};
        if (fstat(fd, &st) == 0) {
            for (const FolderId& id : offered_) {
                if (id.dev == st.st_dev && id.ino == st.st_ino) {
                    close(fd);
                    return;
                }
            }
            offered_.push_back(FolderId{st.st_dev, st.st_ino});
        }
        choice_.anyPrivate = true;
        const std::string why = tryFolder_(fd, path);
        close(fd);
        if (why.empty()) {
            choice_.settled = true;
            return;
        }
        note(why);
    }
    /// Notes why the place @p place would not do.
    void refused(const std::string& place, const std::string& why) { note(place + ": " + why); }

    [[nodiscard]] FolderChoice done() {
        if (!choice_.settled) {
            // Where some folder was private, what stood in it is the news, not the folders.
            choice_.why = std::string(choice_.anyPrivate ? "no safe place" : "no private folder") +
                          " for its lock (" + refusals_ + ")";
        }
        return choice_;
    }

  private:
    struct FolderId {
        dev_t dev;
        ino_t ino;
    };
    void note(const std::string& why) { refusals_ += (refusals_.empty() ? "" : "; ") + why; }

    const TryFolder& tryFolder_;
    std::vector<FolderId> offered_;
    std::string refusals_;
    FolderChoice choice_;
};

}  // namespace

FolderChoice settle_in_given_folder(const std::string& directory, const TryFolder& tryFolder) {
    FolderChoice choice;
    std::string why;
    const int fd = open_private(AT_FDCWD, directory, why);
    if (fd < 0) {
        choice.why = directory + ": " + why;
        return choice;
    }
    choice.anyPrivate = true;
    why = tryFolder(fd, directory);
    close(fd);
    choice.settled = why.empty();
    choice.why = why;
    return choice;
}

FolderChoice settle_in_lock_folder(const LockPlaces& places, const TryFolder& tryFolder) {
    Offer offer(tryFolder);
    if (places.runtimeDir && !places.runtimeDir->empty()) {
        std::string why;
        const std::string& dir = *places.runtimeDir;
        const int fd = dir[0] == '/' ? open_private(AT_FDCWD, dir, why) : -1;
        if (fd >= 0) {
            offer.folder(fd, dir);
        } else {
            offer.refused("XDG_RUNTIME_DIR " + dir, dir[0] == '/' ? why : "not an absolute path");
        }
    }
    {
        std::string why;
        const int fd = open_private(AT_FDCWD, places.runUserDir, why);
        if (fd >= 0) {
            offer.folder(fd, places.runUserDir);
        } else {
            offer.refused(places.runUserDir, why);
        }
    }
    std::string path;
    std::string why;
    const int fd = open_home_folder(places.home, path, why);
    if (fd >= 0) {
        offer.folder(fd, path);
    } else {
        offer.refused(path, why);
    }
    return offer.done();
}

}  // namespace veld::instance
