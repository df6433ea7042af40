#pragma once
// Saving a small text file so that no one can turn the save against its user. The new text is
// written to a file that can only be a new regular file of ours (a unique name created with
// O_CREAT|O_EXCL|O_NOFOLLOW), flushed to the disk and then renamed over the old file, so a
// link planted in a shared folder is never written through and a failed save leaves the old
// file whole. The old file's mode is kept.

#include <string>
#include <string_view>

namespace veld::files {

enum class SaveOutcome {
    Written,    ///< the file holds the new text
    LeftAlone,  ///< the old file is read-only, unreadable or not a regular file: untouched
    Failed,     ///< nothing could be written; the old file (if any) is as it was
};

/// Replaces the contents of @p path with @p text.
/// - A symbolic link of the user's own to a regular file of theirs stands for that file: the
///   file is replaced in its own folder and the link stays as it is. Any other link is left
///   alone: someone else's, a dangling one, one to a file of someone else or to no file.
/// - A file that exists but that we cannot read, or that grants no one write permission, or
///   that is anything but a regular file, is left alone.
/// - Where the folder takes no new file but the old file is writable, it is written in place.
/// - The temporary file is removed on every failure. While the save runs it is locked, so
///   that remove_unfinished_copies can tell it from one that a killed save left behind.
/// - A relative @p path is taken from the working folder at the time of the call; the save
///   itself works on the full path.
/// @param error where given, receives for Failed the system's error number of the step that
///   failed (errno on Linux, a Win32 error code on Windows; error_text words it), else 0.
SaveOutcome replace_file(const char* path, std::string_view text, int* error = nullptr);

/// @return @p path as a full path (a relative one joined to the working folder), as UTF-8;
/// empty when there is none (no working folder, or a name the system rejects). The file need
/// not exist: this names where a save goes.
std::string full_path(const char* path);

/// Removes the temporary files that saves of @p path left when they were cut short (the
/// process killed mid-save): files of this user beside the file the saves go to, named as
/// replace_file names them, that no running save holds. Anything else is left as it is.
void remove_unfinished_copies(const char* path);

}  // namespace veld::files
