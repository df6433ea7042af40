#pragma once
// The settings file: the pattern selection of the main panel's ring, kept between runs.

/// RestoreSettings' result when a file stands under the name but cannot be read as settings
/// (no permission, an I/O error, a folder, FIFO or device).
inline constexpr int kSettingsUnreadable = -2;

/// Writes the ring's value to @p path. The new text goes to a new file beside the old one
/// that is renamed into place only once it is complete and on the disk, so a failed save
/// leaves the old file whole. A read-only or unreadable file is left alone. A save that fails
/// says so on the standard output and in the debug log, naming the file's full path and the
/// system's reason.
/// @return 1 when the file was written, 0 when it was not (left alone or a step failed).
int SaveSettings(const char* path);

/// Reads @p path into the ring, after removing the copies that saves cut short by a kill left
/// beside it. @return -1 when there is no such file, kSettingsUnreadable
/// when it cannot be read, 0 when the value was restored, 1 when no usable DATA_SELECT pair
/// was found (the ring keeps its value).
int RestoreSettings(const char* path);
