#pragma once
// The named guard that keeps a second copy of the program from starting, under the names the
// program uses. On Windows it is the named kernel mutex itself. On Linux the name becomes an
// advisory lock (flock) on a file in a private folder of the user: the system drops the lock
// when the process ends, so a crash never leaves a stale guard behind.
//
// On Linux the lock is taken, in this order, in each of these that is a folder of the user's own,
// not a link, that no one else may write: the desktop's runtime folder ($XDG_RUNTIME_DIR),
// /run/user/<uid>, and ~/.cache/veld5170 (made when missing). Taking it in every place means
// that something standing under the lock's name in one of them (or a lock file replaced there)
// never lets a second copy run: the copies still meet in the others. A shared folder such as
// /tmp is never used: there, another user could hold the name and keep every copy from
// starting, or none.

#include <cstdint>
#include <optional>
#include <string>

using HANDLE = void*;
using DWORD = std::uint32_t;
using BOOL = int;

inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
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
/// @return a handle, or null on failure; GetLastError() then tells why
/// (ERROR_PATH_NOT_FOUND: no private folder for the lock; ERROR_ACCESS_DENIED: in every
/// private folder the lock's name is taken by something that is not a lock file of this user,
/// the next place being tried after each) and
/// veld::instance::guard_failure() says it in words. When another process holds the guard the
/// handle is valid and GetLastError() gives ERROR_ALREADY_EXISTS.
HANDLE CreateMutexA(void* securityAttributes, BOOL initialOwner, const char* name);
/// @return the error code of the last guard call on this thread.
DWORD GetLastError();
/// Gives the guard up. @return nonzero on success.
BOOL ReleaseMutex(HANDLE mutex);
/// Closes the handle (and gives the guard up if still held). @return nonzero on success.
BOOL CloseHandle(HANDLE mutex);

namespace veld::instance {

/// Tests: scopes the guard to @p directory (null: back to the program's own guard), so that
/// tests running side by side do not meet each other's guard. On Linux the lock file is put
/// there alone, and the folder must be private all the same; on Windows the mutex's name
/// carries the folder.
void set_lock_directory(const char* directory);

/// @return why the last CreateMutexA gave no handle, in words fit to follow "cannot guard
/// against a second copy: "; "" after a success.
const std::string& guard_failure();

// A second start of the program brings the running copy's main window to the front: the
// second copy asks through its handle of the guard, the running copy takes the requests.

/// A second copy (its CreateMutexA said ERROR_ALREADY_EXISTS): asks the copy that holds the
/// guard of @p guard's name to come to the front. @return true once the request was sent.
bool ask_for_front(HANDLE guard);
#ifdef _WIN32
/// The running copy (it holds @p guard): @return the window message, registered for the
/// guard's name, that ask_for_front broadcasts to the session's top-level windows; 0 when
/// there is none.
unsigned front_request_message(HANDLE guard);
#else
/// The running copy (it holds @p guard): starts taking requests to come to the front.
/// @return a descriptor that is readable while a request waits (CloseHandle closes it), or -1
/// when none can be taken; the guard holds all the same.
int listen_for_front_requests(HANDLE guard);
/// Takes every request that waits on @p fd. @return true when one asks for the front.
bool take_front_requests(int fd);

/// The places tried for the lock's folder, in order.
struct LockPlaces {
    std::optional<std::string> runtimeDir;  ///< $XDG_RUNTIME_DIR; nullopt when unset
    std::string runUserDir;                 ///< /run/user/<uid>
    std::string home;                       ///< the user's home folder; "" when unknown
};

/// @return the places from the environment and the user's entry in the password database.
LockPlaces default_lock_places();
/// Tests: tries @p places instead of the defaults (null: back to the defaults).
void set_lock_places(const LockPlaces* places);
#endif

}  // namespace veld::instance
