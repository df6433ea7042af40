// Finding the program's own files on Windows. An installed program keeps its resource file
// beside the executable, in its installation folder, as a Windows program does; so does a
// copy unpacked from the zip.
#include <windows.h>

#include "platform/files/wide_text.h"
#include "platform/rte/locate.h"

namespace veld::rte {
namespace {

/// Longest executable path asked for (the long-path limit of the wide API).
constexpr DWORD kMaxPath = 32768;

std::string executable_path() {
    std::wstring buf(kMaxPath, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), kMaxPath);
    // A full buffer means the path was cut off.
    if (n == 0 || n >= kMaxPath)
        return {};
    buf.resize(n);
    return files::narrow(buf);
}

}  // namespace

std::string executable_dir() {
    const std::string path = executable_path();
    const std::size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash);
}

bool runs_installed() {
    return false;  // no place tells an installed copy from an unpacked one
}

std::string resource_path(const std::string& name) {
    return beside_executable(name);
}

}  // namespace veld::rte
