#pragma once
// Choosing the folder of the single-instance lock: a private folder of the user's own.

#include <string>

#include "platform/instance/single_instance.h"

namespace veld::instance {

/// An open private folder, or why there is none.
struct LockFolder {
    int fd = -1;       ///< the folder, opened for openat; -1 when none was found
    std::string path;  ///< its path, for messages
    std::string why;   ///< when fd is -1: why no place would do
};

/// Opens the first place that is a private folder of this user (a folder, not a link, owned
/// by the effective user, writable by no one else); makes the home's folder when missing.
LockFolder open_lock_folder(const LockPlaces& places);
/// Opens @p directory alone, under the same conditions.
LockFolder open_given_folder(const std::string& directory);

}  // namespace veld::instance
