#pragma once
// The settings file: the pattern selection of the main panel's ring, kept between runs.

/// Writes the ring's value to @p path. The new text goes to a file beside the old one that is
/// renamed into place only once it is complete, so a failed save leaves the old file whole.
/// @return 1 when the file was written and closed, 0 when any step failed.
int SaveSettings(const char* path);

/// Reads @p path into the ring. @return -1 when the file cannot be opened, 0 when the value was
/// restored, 1 when no usable DATA_SELECT pair was found (the ring keeps its value).
int RestoreSettings(const char* path);
