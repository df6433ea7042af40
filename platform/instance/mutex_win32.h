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
/// RegisterWindowMessageW. @param name UTF-8. @return the message, 0 on failure.
unsigned register_message(const std::string& name);
/// Lets any process take the foreground (this one was just started by the user, so it may
/// grant that), then posts @p message to every top-level window of the session.
/// @return true once posted.
bool broadcast_to_front(unsigned message);
/// The system's words for @p error.
std::string error_words(std::uint32_t error);

}  // namespace veld::instance::win32
