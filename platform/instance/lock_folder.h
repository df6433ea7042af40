#pragma once
// Choosing the folder of the single-instance lock: a private folder of the user's own, and in
// it a name that nothing foreign stands under.

#include <functional>
#include <string>

#include "platform/instance/single_instance.h"

namespace veld::instance {

/// Tries to settle in one private folder. @param folder the folder, opened for openat;
/// @param path its path, for messages. @return "" once settled there (the caller keeps what it
/// opened in it), else why this folder will not do.
using TryFolder = std::function<std::string(int folder, const std::string& path)>;

/// Where the lock settled, or why nowhere.
struct FolderChoice {
    bool settled = false;     ///< a folder was taken
    bool anyPrivate = false;  ///< some folder was private, but what stood in it would not do
    std::string why;          ///< when not settled: why no place would do
};

/// Offers @p tryFolder each of @p places that is a private folder of this user (a folder, not
/// a link, owned by the effective user, writable by no one else), in order, every one of them
/// even once it has settled in one: a guard takes its lock in every place it can, so that an
/// entry that comes or goes under the lock's name in one place never lets two copies run. Makes
/// the home's folder when it comes to it and it is missing. A folder that two places name
/// (XDG_RUNTIME_DIR is usually /run/user/<uid>) is offered once.
/// @return settled when it settled in at least one.
FolderChoice settle_in_lock_folder(const LockPlaces& places, const TryFolder& tryFolder);
/// Offers @p directory alone, under the same conditions.
FolderChoice settle_in_given_folder(const std::string& directory, const TryFolder& tryFolder);

}  // namespace veld::instance
