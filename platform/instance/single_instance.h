#pragma once
// The named guard that keeps a second copy of the program from starting, under the names the
// program uses. On Linux the name becomes an advisory lock (flock) on a file in the user's
// runtime directory: the system drops the lock when the process ends, so a crash never leaves
// a stale guard behind.

#include <cstdint>

using HANDLE = void*;
using DWORD = std::uint32_t;
using BOOL = int;

inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_NOT_OWNER = 288;

/// Creates or opens the named guard.
/// @param securityAttributes must be null (no security attributes are supported).
/// @param initialOwner nonzero to take the guard at once.
/// @param name letters, digits, '_', '-' and '.', at most 64 characters.
/// @return a handle, or null on failure; GetLastError() then tells why. When another process
/// holds the guard the handle is valid and GetLastError() gives ERROR_ALREADY_EXISTS.
HANDLE CreateMutexA(void* securityAttributes, BOOL initialOwner, const char* name);
/// @return the error code of the last guard call on this thread.
DWORD GetLastError();
/// Gives the guard up. @return nonzero on success.
BOOL ReleaseMutex(HANDLE mutex);
/// Closes the handle (and gives the guard up if still held). @return nonzero on success.
BOOL CloseHandle(HANDLE mutex);

namespace veld::instance {
/// Directory for the lock files; by default the user's runtime directory (/run/user/<uid>),
/// or a private folder under /tmp when the system has none. Tests point it elsewhere.
void set_lock_directory(const char* directory);
}  // namespace veld::instance
