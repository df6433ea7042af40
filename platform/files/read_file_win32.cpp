// Reading a file taken from outside on Windows. Only a file on a disk is read: a folder, a
// named pipe, a console or a device under the name is refused without waiting on it, and no
// more than the limit is read.
#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "platform/files/read_file.h"
#include "platform/files/system_error.h"
#include "platform/files/wide_text.h"

namespace veld::files {
namespace {

ReadResult failed(ReadStatus status, DWORD error) {
    ReadResult r;
    r.status = status;
    r.error = static_cast<int>(error);
    return r;
}

ReadStatus status_of_open_error(DWORD error) {
    return (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
            error == ERROR_INVALID_NAME)
               ? ReadStatus::Missing
               : ReadStatus::Unreadable;
}

/// Closes the handle on every way out of a read.
class FileHandle {
  public:
    explicit FileHandle(HANDLE h) : h_(h) {}
    ~FileHandle() {
        // Only read from: a failing close loses nothing.
        if (h_ != INVALID_HANDLE_VALUE)
            static_cast<void>(CloseHandle(h_));
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    [[nodiscard]] HANDLE get() const { return h_; }

  private:
    HANDLE h_;
};

/// A name that Windows takes for a device in any folder and with any extension: "NUL",
/// "C:\\temp\\con.txt", "COM3". Opening one acts on the device.
bool is_device_name(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/:");
    std::wstring base = path.substr(slash == std::wstring::npos ? 0 : slash + 1);
    base = base.substr(0, base.find(L'.'));
    while (!base.empty() && base.back() == L' ')
        base.pop_back();
    for (wchar_t& c : base)
        c = static_cast<wchar_t>(towupper(c));
    if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL" || base == L"CONIN$" ||
        base == L"CONOUT$")
        return true;
    return base.size() == 4 && (base.rfind(L"COM", 0) == 0 || base.rfind(L"LPT", 0) == 0) &&
           base[3] >= L'1' && base[3] <= L'9';
}

}  // namespace

std::string error_text(int error) {
    return system_message(static_cast<unsigned long>(error));
}

ReadResult read_regular_file(const char* path, std::size_t limit, Overflow overflow) {
    if (path == nullptr || *path == '\0')
        return failed(ReadStatus::Missing, ERROR_FILE_NOT_FOUND);
    const std::wstring name = widen(path);
    // The kind is judged before the open: opening a device or a pipe can already act on it.
    // "\\.\" and "\\?\" names reach devices and raw volumes: never a settings file.
    if (name.rfind(L"\\\\.\\", 0) == 0 || name.rfind(L"\\\\?\\", 0) == 0 || is_device_name(name))
        return failed(ReadStatus::NotRegular, 0);
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &info))
        return failed(status_of_open_error(GetLastError()), GetLastError());
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return failed(ReadStatus::NotRegular, 0);
    const FileHandle file(CreateFileW(name.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE)
        return failed(status_of_open_error(GetLastError()), GetLastError());
    if (GetFileType(file.get()) != FILE_TYPE_DISK)
        return failed(ReadStatus::NotRegular, 0);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size))
        return failed(ReadStatus::Unreadable, GetLastError());

    ReadResult result;
    result.status = ReadStatus::Ok;
    // One byte beyond the limit tells a file of exactly `limit` bytes from a longer one; the
    // buffer is sized for what the file holds, not for the limit.
    const std::size_t want = limit + 1;
    const auto held = static_cast<std::size_t>(std::max<LONGLONG>(size.QuadPart, 0));
    result.text.resize(std::min(want, held + 1));
    std::size_t have = 0;
    while (have < want) {
        if (have == result.text.size())
            result.text.resize(std::min(want, have * 2 + 4096));
        const DWORD ask =
            static_cast<DWORD>(std::min<std::size_t>(result.text.size() - have, 1u << 30));
        DWORD n = 0;
        if (!ReadFile(file.get(), result.text.data() + have, ask, &n, nullptr))
            return failed(ReadStatus::Unreadable, GetLastError());
        if (n == 0)
            break;
        have += n;
    }
    if (have > limit) {
        if (overflow == Overflow::Refuse)
            return failed(ReadStatus::TooLarge, 0);
        have = limit;
    }
    result.text.resize(have);
    return result;
}

}  // namespace veld::files
