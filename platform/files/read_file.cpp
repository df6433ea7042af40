#include "platform/files/read_file.h"
#include "platform/files/system_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace veld::files {
namespace {

ReadResult failed(ReadStatus status, int error) {
    ReadResult r;
    r.status = status;
    r.error = error;
    return r;
}

ReadStatus status_of_open_error(int error) {
    return (error == ENOENT || error == ENOTDIR) ? ReadStatus::Missing : ReadStatus::Unreadable;
}

/// Closes @p fd on every way out of a read.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        // Only read from: a failing close loses nothing.
        if (fd_ >= 0)
            static_cast<void>(close(fd_));
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

ReadResult read_regular_file(const char* path, std::size_t limit, Overflow overflow) {
    if (path == nullptr || *path == '\0')
        return failed(ReadStatus::Missing, ENOENT);
    // The kind is judged before the open: opening a device can already act on it.
    struct stat before {};
    if (stat(path, &before) != 0)
        return failed(status_of_open_error(errno), errno);
    if (!S_ISREG(before.st_mode))
        return failed(ReadStatus::NotRegular, 0);
    // O_NONBLOCK: should a FIFO have taken the name since, the open does not wait for a writer.
    const Descriptor fd(open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        return failed(status_of_open_error(errno), errno);
    struct stat st {};
    if (fstat(fd.get(), &st) != 0)
        return failed(ReadStatus::Unreadable, errno);
    if (!S_ISREG(st.st_mode))
        return failed(ReadStatus::NotRegular, 0);

    ReadResult result;
    result.status = ReadStatus::Ok;
    // One byte beyond the limit tells a file of exactly `limit` bytes from a longer one. The
    // buffer is sized for what the file holds (one byte more shows the end), not for the limit,
    // and grows only should the file grow meanwhile.
    const std::size_t want = limit + 1;
    const auto held = static_cast<std::size_t>(std::max<off_t>(st.st_size, 0));
    result.text.resize(std::min(want, held + 1));
    std::size_t have = 0;
    while (have < want) {
        if (have == result.text.size())
            result.text.resize(std::min(want, have * 2 + 4096));
        const ssize_t n = read(fd.get(), result.text.data() + have, result.text.size() - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed(ReadStatus::Unreadable, errno);
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    if (have > limit) {
        if (overflow == Overflow::Refuse)
            return failed(ReadStatus::TooLarge, 0);
        have = limit;
    }
    result.text.resize(have);
    return result;
}

std::string error_text(int error) {
    return std::strerror(error);
}

}  // namespace veld::files
