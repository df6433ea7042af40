#pragma once
// The kernel's named mutex, behind types of our own: the guard's interface speaks the
// program's names (CreateMutexA, HANDLE, ...), which must not meet <windows.h>'s in one file.

#include <cstdint>
#include <string>

namespace veld::instance::win32 {

struct MutexResult {
    void* handle = nullptr;   ///< null on failure
    std::uint32_t error = 0;  ///< GetLastError() right after the call
};

/// CreateMutexW with no security attributes. @param name UTF-8.
MutexResult create_mutex(bool initialOwner, const std::string& name);
bool release_mutex(void* handle);
bool close_handle(void* handle);
/// The system's words for @p error.
std::string error_words(std::uint32_t error);

}  // namespace veld::instance::win32
