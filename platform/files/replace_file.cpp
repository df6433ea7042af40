#include "platform/files/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace veld::files {
namespace {

/// Names tried for the temporary file before the save gives up.
constexpr int kNameAttempts = 32;
/// A new settings file's mode before the umask, as fopen would create it.
constexpr mode_t kNewFileMode = 0644;

/// Closes a descriptor once; records whether the close itself succeeded.
class Output {
  public:
    explicit Output(int fd) : fd_(fd) {}
    ~Output() {
        // Reached only on a failure path that already fails the save.
        if (fd_ >= 0)
            static_cast<void>(::close(fd_));
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = ENOSPC;  // nothing taken and no error: no room
        if (n <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

/// Writes, flushes to the disk and closes. @return true when every step succeeded.
bool write_and_close(Output& out, std::string_view text) {
    const bool written = write_all(out.get(), text) && ::fsync(out.get()) == 0;
    const bool closed = out.close();
    return written && closed;
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

/// The rename is only on the disk once the folder is.
bool sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // EINVAL: a file system that cannot sync a folder; the rename stands all the same.
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    const bool closed = ::close(fd) == 0;
    return synced && closed;
}

/// Read-only for the save: no one may write it, or we may not. A file without any write
/// permission is left alone even by the superuser, who could write it, because whoever
/// took the permissions away meant it to stay as it is.
bool read_only(const char* path, const struct stat& st) {
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return true;
    return ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0;
}

bool unreadable(const char* path) {
    return ::faccessat(AT_FDCWD, path, R_OK, AT_EACCESS) != 0;
}

/// What a temporary file's name adds to the file's: ".new-<pid>-<hex>-<attempt>".
constexpr std::string_view kCopyMark = ".new-";

/// A unique name beside @p path; the caller creates it exclusively.
std::string candidate_name(const std::string& path, int attempt) {
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".new-%ld-%llx-%d", static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(ticks) & 0xFFFFFFu, attempt);
    return path + suffix;
}

/// @return true when @p name is one that candidate_name gives for the file named @p base.
bool is_copy_name(std::string_view name, std::string_view base) {
    if (name.substr(0, base.size()) != base)
        return false;
    name.remove_prefix(base.size());
    if (name.substr(0, kCopyMark.size()) != kCopyMark)
        return false;
    name.remove_prefix(kCopyMark.size());
    // Three fields: decimal, hexadecimal (lower case), decimal.
    const std::string_view digits[] = {"0123456789", "0123456789abcdef", "0123456789"};
    for (std::size_t field = 0; field < 3; ++field) {
        const std::size_t length = name.find_first_not_of(digits[field]);
        const std::size_t end = length == std::string_view::npos ? name.size() : length;
        if (end == 0)
            return false;
        name.remove_prefix(end);
        if (field < 2) {
            if (name.empty() || name.front() != '-')
                return false;
            name.remove_prefix(1);
        }
    }
    return name.empty();
}

/// The file a save goes to, or why there is none.
struct Target {
    SaveOutcome refusal = SaveOutcome::Written;  ///< Written: no refusal, save to `path`
    std::string path;                            ///< the file itself, links resolved
    bool exists = false;                         ///< `path` holds a regular file, `old`
    struct stat old {};
    int error = 0;  ///< for a Failed refusal: the system's error number
};

/// Finds the file that a save of @p path replaces. A symbolic link of the user's own to a
/// regular file of theirs stands for that file (a user who keeps the settings elsewhere):
/// the save goes to it. Anything else that is not a regular file, a link of someone else's
/// or a link to anything but a regular file of the user's, is not ours to touch.
Target find_target(const char* path) {
    Target t;
    t.path = path;
    struct stat st {};
    if (::lstat(path, &st) != 0) {
        if (errno != ENOENT) {
            t.refusal = SaveOutcome::Failed;
            t.error = errno;
        }
        return t;
    }
    if (S_ISLNK(st.st_mode)) {
        const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path, nullptr),
                                                                   &std::free);
        if (st.st_uid != ::geteuid() || resolved == nullptr || ::lstat(resolved.get(), &st) != 0 ||
            st.st_uid != ::geteuid()) {
            t.refusal = SaveOutcome::LeftAlone;
            return t;
        }
        t.path = resolved.get();
    }
    if (!S_ISREG(st.st_mode)) {
        t.refusal = SaveOutcome::LeftAlone;
        return t;
    }
    t.exists = true;
    t.old = st;
    return t;
}

/// Creates a temporary file beside @p target and takes its lock, which is held until the
/// save ends: a copy whose lock no one holds was left by a save that never finished.
/// @return the descriptor (and @p name), or -1 with errno set.
int create_copy(const std::string& target, mode_t mode, std::string& name) {
    int fd = -1;
    for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
        name = candidate_name(target, attempt);
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                    mode);
        if (fd < 0 && errno != EEXIST)
            return -1;
        // Locked already: a sweep at another copy's start took the new file for a stale one
        // in the instant before this lock, and removes it.
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            static_cast<void>(::close(fd));
            fd = -1;
            errno = EEXIST;
        }
    }
    return fd;
}

/// Removes the entry @p name of @p folder when it is a temporary file of ours that no save
/// holds any more.
void remove_if_stale(int folder, const char* name) {
    const int fd =
        ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return;
    struct stat st {};
    struct stat now {};
    // Ours: a regular file of this user with no other name. Stale: its lock is free. Still
    // the same file under the name when it goes.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        st.st_nlink == 1 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
        now.st_ino == st.st_ino) {
        // Nothing is lost where the removal fails: the copy stays as it was.
        static_cast<void>(::unlinkat(folder, name, 0));
    }
    static_cast<void>(::close(fd));  // only read from
}

/// A failed save, with the system's error number of the step that failed (0: none).
SaveOutcome failed(int* error, int code) {
    if (error != nullptr)
        *error = code;
    return SaveOutcome::Failed;
}

/// Writes the old file itself: the folder takes no new file, but the file may be written.
SaveOutcome write_in_place(const char* path, const struct stat& old, std::string_view text,
                           int* error) {
    Output out(::open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (out.get() < 0)
        return failed(error, errno);
    struct stat st {};
    // Still the file judged above, and not something swapped in since.
    if (::fstat(out.get(), &st) != 0)
        return failed(error, errno);
    if (!S_ISREG(st.st_mode) || st.st_ino != old.st_ino || st.st_dev != old.st_dev)
        return failed(error, ESTALE);
    if (::ftruncate(out.get(), 0) != 0)
        return failed(error, errno);
    errno = 0;
    return write_and_close(out, text) ? SaveOutcome::Written : failed(error, errno);
}

}  // namespace

SaveOutcome replace_file(const char* path, std::string_view text, int* error) {
    if (error != nullptr)
        *error = 0;
    if (path == nullptr || *path == '\0')
        return failed(error, ENOENT);
    const Target t = find_target(path);
    if (t.refusal == SaveOutcome::Failed)
        return failed(error, t.error);
    if (t.refusal != SaveOutcome::Written)
        return t.refusal;
    const char* target = t.path.c_str();
    if (t.exists && (unreadable(target) || read_only(target, t.old)))
        return SaveOutcome::LeftAlone;

    const mode_t mode = t.exists ? (t.old.st_mode & 0777) : kNewFileMode;
    std::string temporary;
    const int fd = create_copy(t.path, mode, temporary);
    if (fd < 0) {
        if (t.exists && (errno == EACCES || errno == EPERM || errno == EROFS))
            return write_in_place(target, t.old, text, error);
        return failed(error, errno);
    }
    Output out(fd);
    // The umask narrowed the new file; an old file's mode is taken over exactly.
    errno = 0;
    bool ok = !t.exists || ::fchmod(out.get(), mode) == 0;
    ok = ok && write_all(out.get(), text) && ::fsync(out.get()) == 0;
    // Renamed while still open, so that its lock covers it until it has its final name.
    ok = ok && ::rename(temporary.c_str(), target) == 0;
    const int step_error = errno;
    const bool closed = out.close();
    if (!ok || !closed) {
        const int why = ok ? errno : step_error;
        // The old file is as it was; the incomplete copy goes.
        if (!ok)
            static_cast<void>(::unlink(temporary.c_str()));
        return failed(error, why);
    }
    return sync_folder(folder_of(t.path)) ? SaveOutcome::Written : failed(error, errno);
}

std::string full_path(const char* path) {
    if (path == nullptr || *path == '\0')
        return {};
    if (*path == '/')
        return path;
    const std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
    if (folder == nullptr)
        return {};
    std::string full = folder.get();
    if (full.empty() || full.back() != '/')
        full += '/';
    return full + path;
}

void remove_unfinished_copies(const char* path) {
    if (path == nullptr || *path == '\0')
        return;
    // The copies lie beside the file the saves went to.
    const Target t = find_target(path);
    const std::string& file = t.refusal == SaveOutcome::Written ? t.path : std::string(path);
    const std::size_t slash = file.rfind('/');
    const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    DIR* folder = ::opendir(folder_of(file).c_str());
    if (folder == nullptr)
        return;
    while (const dirent* entry = ::readdir(folder)) {
        if (is_copy_name(entry->d_name, base))
            remove_if_stale(::dirfd(folder), entry->d_name);
    }
    static_cast<void>(::closedir(folder));  // only read from
}

}  // namespace veld::files
