#pragma once
// Saving a small text file so that no one can turn the save against its user. The new text is
// written to a file that can only be a new regular file of ours (a unique name created with
// O_CREAT|O_EXCL|O_NOFOLLOW), flushed to the disk and then renamed over the old file, so a
// link planted in a shared folder is never written through and a failed save leaves the old
// file whole. The old file's mode is kept.

#include <string_view>

namespace veld::files {

enum class SaveOutcome {
    Written,    ///< the file holds the new text
    LeftAlone,  ///< the old file is read-only, unreadable or not a regular file: untouched
    Failed,     ///< nothing could be written; the old file (if any) is as it was
};

/// Replaces the contents of @p path with @p text.
/// - A file that exists but that we cannot read, or that grants no one write permission, or
///   that is anything but a regular file (or a link), is left alone.
/// - Where the folder takes no new file but the old file is writable, it is written in place.
/// - The temporary file is removed on every failure.
SaveOutcome replace_file(const char* path, std::string_view text);

}  // namespace veld::files
