// Finding the program's own files on Linux: the executable's place from /proc, and the
// install places the build gives.
#include "platform/rte/locate.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

// The installed places, given by the build; the defaults only serve builds configured without
// them (the program then always reads its resource from beside itself).
#ifndef VELD_INSTALL_BINDIR
#define VELD_INSTALL_BINDIR ""
#endif
#ifndef VELD_INSTALL_DATADIR
#define VELD_INSTALL_DATADIR ""
#endif

namespace veld::rte {
namespace {

constexpr std::size_t kMaxPath = 4096;

std::string executable_path() {
    std::array<char, kMaxPath> buf{};
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0 || static_cast<std::size_t>(n) >= buf.size() - 1)
        return {};
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

/// @return @p dir with its links resolved (the executable's own path always is), or @p dir
/// itself when it cannot be resolved: /bin and /usr/bin are one folder on a merged /usr.
std::string resolved(std::string_view dir) {
    if (dir.empty() || dir.size() >= kMaxPath)
        return std::string(dir);
    const std::string text(dir);
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(text.c_str(), nullptr),
                                                           &std::free);
    return real ? std::string(real.get()) : text;
}

}  // namespace

std::string executable_dir() {
    const std::string path = executable_path();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash);
}

bool runs_installed() {
    return installed_at(executable_path(), resolved(VELD_INSTALL_BINDIR));
}

std::string resource_path(const std::string& name) {
    if (name.empty() || name.size() > kMaxPath)
        return {};
    if (name[0] == '/')
        return name;
    const std::string dir =
        resource_dir_for(executable_path(), resolved(VELD_INSTALL_BINDIR), VELD_INSTALL_DATADIR);
    if (dir.empty())
        return {};
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace veld::rte
