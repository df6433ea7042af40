// The parts of finding the program's files that are the same on every system: names and
// folders as text.
#include "platform/rte/locate.h"

#include <cstring>

namespace veld::rte {
namespace {

/// Both separators count on Windows, where a command line may use either.
#ifdef _WIN32
constexpr const char* kSeparators = "\\/";
#else
constexpr const char* kSeparators = "/";
#endif

/// Longest name taken.
constexpr std::size_t kMaxName = 4096;

/// A root ("/"); on Windows also a drive ("C:\\", "C:/") or a share ("\\\\server\\").
bool is_absolute(const std::string& name) {
#ifdef _WIN32
    // The drive form needs three characters, as in "C:\x" or "C:/x"; "C:x", which is relative to
    // the drive, falls through and counts as relative.
    if (name.size() >= 3 && name[1] == ':' && (name[2] == '\\' || name[2] == '/'))
        return true;
    return name[0] == '/' || name[0] == '\\';
#else
    // name[0] needs a non-empty name; beside_executable checks for that before calling.
    return name[0] == '/';
#endif
}

std::string_view without_trailing_slashes(std::string_view dir) {
    // The size check keeps a lone root: "/usr/bin//" becomes "/usr/bin", while "/" stays "/".
    while (dir.size() > 1 && dir.back() == '/')
        dir.remove_suffix(1);
    return dir;
}

}  // namespace

std::string program_name(char* const argv[]) {
    if (argv == nullptr || argv[0] == nullptr || argv[0][0] == '\0')
        return "veld5170";
    const std::string path(argv[0], strnlen(argv[0], 4096));
    const std::size_t slash = path.find_last_of(kSeparators);
    // A path that ends in a separator has no file part, so it is returned whole.
    if (slash == std::string::npos || slash + 1 == path.size())
        return path;
    return path.substr(slash + 1);
}

std::string beside_executable(const std::string& name) {
    if (name.empty() || name.size() > kMaxName)
        return {};
    if (is_absolute(name))
        return name;
    const std::string dir = executable_dir();
    if (dir.empty())
        return {};
    // kSeparators[0] is a backslash on Windows and '/' elsewhere.
    return dir + kSeparators[0] + name;
}

bool installed_at(std::string_view exe_path, std::string_view install_bin_dir) {
    const std::size_t slash = exe_path.find_last_of(kSeparators);
    if (slash == std::string_view::npos || slash + 1 == exe_path.size())
        return false;
    // An executable directly under the root, such as "/veld", gets the directory "/" rather than
    // an empty one.
    const std::string_view dir = slash == 0 ? exe_path.substr(0, 1) : exe_path.substr(0, slash);
    const std::string_view bin = without_trailing_slashes(install_bin_dir);
    // An empty install bin dir, as in a build configured without one, means the program never
    // counts as installed.
    return !bin.empty() && dir == bin;
}

std::string resource_dir_for(std::string_view exe_path, std::string_view install_bin_dir,
                             std::string_view install_data_dir) {
    const std::size_t slash = exe_path.find_last_of(kSeparators);
    if (slash == std::string_view::npos || slash + 1 == exe_path.size())
        return {};
    const std::string_view dir = slash == 0 ? exe_path.substr(0, 1) : exe_path.substr(0, slash);
    const std::string_view file = exe_path.substr(slash + 1);
    const std::string_view data = without_trailing_slashes(install_data_dir);
    if (!data.empty() && installed_at(exe_path, install_bin_dir))
        return std::string(data == "/" ? "" : data) + "/" + std::string(file);
    // Otherwise the folder the executable lies in is used: "/home/u/build/veld5170" gives
    // "/home/u/build".
    return std::string(dir);
}

}  // namespace veld::rte
