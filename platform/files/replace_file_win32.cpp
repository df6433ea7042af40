// Saving a small text file on Windows. The new text goes to a new file beside the old one
// (created only if its name is free), is flushed to the disk and then replaces the old file
// in one step: ReplaceFileW where there is an old file (it keeps the old file's attributes and
// security), MoveFileExW with write-through where there is none. A failed save leaves the old
// file whole and removes the new one. A read-only, unreadable or non-file entry under the name
// is left alone, as on Linux; so is a link (a reparse point), which is not ours to replace.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/files/replace_file.h"
#include "platform/files/wide_text.h"

namespace veld::files {
namespace {

/// Names tried for the temporary file before the save gives up.
constexpr int kNameAttempts = 32;

/// Closes a handle once; records whether the close itself succeeded.
class Output {
  public:
    explicit Output(HANDLE h) : h_(h) {}
    ~Output() {
        // Reached only on a failure path that already fails the save.
        if (h_ != INVALID_HANDLE_VALUE)
            static_cast<void>(CloseHandle(h_));
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    [[nodiscard]] HANDLE get() const { return h_; }
    [[nodiscard]] bool close() {
        const HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return CloseHandle(h) != 0;
    }

  private:
    HANDLE h_;
};

bool write_all(HANDLE h, std::string_view text) {
    while (!text.empty()) {
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
        DWORD n = 0;
        if (!WriteFile(h, text.data(), ask, &n, nullptr) || n == 0)
            return false;
        text.remove_prefix(n);
    }
    return true;
}

/// Writes, flushes to the disk and closes. @return true when every step succeeded.
bool write_and_close(Output& out, std::string_view text) {
    const bool written = write_all(out.get(), text) && FlushFileBuffers(out.get()) != 0;
    const bool closed = out.close();
    return written && closed;
}

/// @return true when the file can be opened for reading (and so saved over by its user).
bool readable(const std::wstring& path) {
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    // Only read from: a failing close loses nothing.
    static_cast<void>(CloseHandle(h));
    return true;
}

/// A unique name beside @p path; the caller creates it exclusively.
std::wstring candidate_name(const std::wstring& path, int attempt) {
    wchar_t suffix[48];
    std::swprintf(suffix, 48, L".new-%lu-%lx-%d", static_cast<unsigned long>(GetCurrentProcessId()),
                  static_cast<unsigned long>(GetTickCount() & 0xFFFFFFu), attempt);
    return path + suffix;
}

/// A failed save, with the Win32 error of the step that failed (0: none).
SaveOutcome failed(int* error, DWORD code) {
    if (error != nullptr)
        *error = static_cast<int>(code);
    return SaveOutcome::Failed;
}

/// The full path of @p path (relative to the working folder), or empty. ReplaceFileW fails
/// on relative names on some systems, so a save never hands it one.
std::wstring full_wide_path(const std::wstring& path) {
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return {};
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size)
        return {};
    full.resize(length);
    return full;
}

/// Writes the old file itself: the folder takes no new file, but the file may be written.
SaveOutcome write_in_place(const std::wstring& path, std::string_view text, int* error) {
    Output out(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, TRUNCATE_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_WRITE_THROUGH, nullptr));
    if (out.get() == INVALID_HANDLE_VALUE)
        return failed(error, GetLastError());
    SetLastError(ERROR_SUCCESS);
    return write_and_close(out, text) ? SaveOutcome::Written : failed(error, GetLastError());
}

}  // namespace

SaveOutcome replace_file(const char* path, std::string_view text, int* error) {
    if (error != nullptr)
        *error = 0;
    if (path == nullptr || *path == '\0')
        return failed(error, ERROR_INVALID_NAME);
    const std::wstring target = full_wide_path(widen(path));
    if (target.empty())
        return failed(error, GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_INVALID_NAME);

    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists) {
        const DWORD why = GetLastError();
        if (why != ERROR_FILE_NOT_FOUND && why != ERROR_PATH_NOT_FOUND)
            return failed(error, why);
    }
    if (exists) {
        // A folder, a device or a link under the name is not ours to replace.
        if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                           FILE_ATTRIBUTE_DEVICE)) != 0)
            return SaveOutcome::LeftAlone;
        // Whoever made the file read-only meant it to stay as it is.
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 || !readable(target))
            return SaveOutcome::LeftAlone;
    }

    std::wstring temporary;
    HANDLE h = INVALID_HANDLE_VALUE;
    DWORD why = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kNameAttempts && h == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = candidate_name(target, attempt);
        h = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        why = h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
        if (h == INVALID_HANDLE_VALUE && why != ERROR_FILE_EXISTS && why != ERROR_ALREADY_EXISTS)
            break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        if (exists && why == ERROR_ACCESS_DENIED)
            return write_in_place(target, text, error);
        return failed(error, why);
    }
    Output out(h);
    SetLastError(ERROR_SUCCESS);
    bool ok = write_and_close(out, text);
    if (ok && exists) {
        // One step: the old file's attributes and security stay with the name.
        ok = ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                          REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
    } else if (ok) {
        ok = MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    }
    if (!ok) {
        why = GetLastError();
        // The old file is as it was; the incomplete copy goes (a failure to delete leaves
        // only a stray file beside it, which a later save does not depend on).
        static_cast<void>(DeleteFileW(temporary.c_str()));
        return failed(error, why);
    }
    return SaveOutcome::Written;
}

std::string full_path(const char* path) {
    if (path == nullptr || *path == '\0')
        return {};
    return narrow(full_wide_path(widen(path)));
}

void remove_unfinished_copies(const char* path) {
    if (path == nullptr || *path == '\0')
        return;
    const std::wstring target = widen(path);
    const std::size_t slash = target.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"" : target.substr(0, slash + 1);
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileW((target + L".new-*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        // Files only, never a folder or a link. A save under way holds its copy open without
        // sharing, so the delete fails for it and it stays.
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
            0)
            continue;
        static_cast<void>(DeleteFileW((folder + found.cFileName).c_str()));
    } while (FindNextFileW(find, &found));
    static_cast<void>(FindClose(find));  // only searched: nothing to lose
}

}  // namespace veld::files
