#include "platform/rte/locate.h"

#include <unistd.h>

#include <array>
#include <cstring>

namespace veld::rte {

std::string executable_dir() {
    std::array<char, 4096> buf{};
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0 || static_cast<std::size_t>(n) >= buf.size() - 1)
        return {};
    std::string path(buf.data(), static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash);
}

std::string program_name(char* const argv[]) {
    if (argv == nullptr || argv[0] == nullptr || argv[0][0] == '\0')
        return "veld5170";
    const std::string path(argv[0], strnlen(argv[0], 4096));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size())
        return path;
    return path.substr(slash + 1);
}

std::string beside_executable(const std::string& name) {
    if (name.empty() || name.size() > 4096)
        return {};
    if (name[0] == '/')
        return name;
    const std::string dir = executable_dir();
    if (dir.empty())
        return {};
    return dir + "/" + name;
}

}  // namespace veld::rte
