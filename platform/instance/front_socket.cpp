#include "platform/instance/front_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/instance/single_instance.h"

namespace veld::instance {
namespace {

/// What a request says; any other datagram is dropped.
constexpr char kRequest[] = "front";
constexpr std::size_t kRequestLength = sizeof kRequest - 1;
/// Requests taken at most per wake-up: a flood cannot hold the program up.
constexpr int kMostTakenAtOnce = 64;

std::string socket_name(const std::string& name) {
    return name + ".front";
}

/// The socket's address through the folder's descriptor: short whatever the folder's path is
/// (a socket's path may not exceed 107 bytes), and the very folder the lock lives in.
bool address_of(int folder, const std::string& name, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    const std::string path = "/proc/self/fd/" + std::to_string(folder) + "/" + socket_name(name);
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

int start_front_requests(int folder, const std::string& name) {
    sockaddr_un address{};
    if (!address_of(folder, name, address))
        return -1;
    // The lock is held, so a socket under the name is one that a copy left when it crashed.
    struct stat st {};
    const std::string file = socket_name(name);
    if (fstatat(folder, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISSOCK(st.st_mode) || unlinkat(folder, file.c_str(), 0) != 0)
            return -1;
    }
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    // The user's own only; the folder is private in any case, so a refusal changes nothing.
    [[maybe_unused]] const int modeSet = fchmodat(folder, file.c_str(), 0600, 0);
    return fd;
}

void stop_front_requests(int folder, int fd, const std::string& name) {
    if (fd < 0)
        return;
    static_cast<void>(unlinkat(folder, socket_name(name).c_str(), 0));  // gone already: fine
    close(fd);
}

bool send_front_request(int folder, const std::string& name) {
    sockaddr_un address{};
    if (!address_of(folder, name, address))
        return false;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const ssize_t sent = sendto(fd, kRequest, kRequestLength, MSG_DONTWAIT,
                                reinterpret_cast<const sockaddr*>(&address), sizeof address);
    close(fd);
    return sent == static_cast<ssize_t>(kRequestLength);
}

bool take_front_requests(int fd) {
    bool front = false;
    for (int i = 0; i < kMostTakenAtOnce; ++i) {
        char buffer[16];
        const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC);
        if (got < 0)
            break;
        if (static_cast<std::size_t>(got) == kRequestLength &&
            std::memcmp(buffer, kRequest, kRequestLength) == 0)
            front = true;
    }
    return front;
}

}  // namespace veld::instance
