/*
 * Works out the training copy's folder from two environment strings and makes it the working
 * folder. own_folder_path uses an absolute xdg_data_home if given, otherwise home plus
 * .local/share, and returns an empty string when neither is usable. enter_own_folder rejects that
 * empty or any relative result, creates each missing level, checks the result is a folder, and
 * then changes into it.
 */
#include "sim/ui/own_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace veld::sim {
namespace {

/// Longest folder name taken from the environment.
constexpr std::size_t kMaxFolder = 4096;

// Refuses null, relative, and strings of kMaxFolder characters or more.
bool usable_absolute(const char* dir) {
    return dir != nullptr && dir[0] == '/' && std::strlen(dir) < kMaxFolder;
}

// Trailing slashes are trimmed but a lone "/" is kept. For example, "/home/u//" and "/" give
// "/home/u/x" and "/x". dir is never empty here because it passed usable_absolute.
std::string joined(std::string_view dir, std::string_view name) {
    std::string path(dir);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.back() != '/')
        path.push_back('/');
    path.append(name);
    return path;
}

}  // namespace

std::string own_folder_path(const char* xdg_data_home, const char* home) {
    if (usable_absolute(xdg_data_home))
        return joined(xdg_data_home, kOwnFolderName);
    if (usable_absolute(home))
        return joined(joined(home, ".local/share"), kOwnFolderName);
    return {};
}

bool enter_own_folder(const std::string& folder, std::string& error) {
    if (folder.empty() || folder.front() != '/') {
        error = "no folder of its own: neither XDG_DATA_HOME nor HOME names an absolute folder";
        return false;
    }
    // Each missing folder on the way, from the top down.
    for (std::size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
        const std::string part = folder.substr(0, at);
        if (!part.empty() && part.back() != '/' && mkdir(part.c_str(), 0700) != 0 &&
            errno != EEXIST) {
            error = "cannot make the folder " + part + ": " + std::strerror(errno);
            return false;
        }
        if (at == std::string::npos)
            break;
    }
    struct stat st {};
    // Checked after creation because the last part may already exist as something other than a
    // folder.
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = folder + " is not a folder";
        return false;
    }
    if (chdir(folder.c_str()) != 0) {
        error = "cannot work in " + folder + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace veld::sim
