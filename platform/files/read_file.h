#pragma once
// Reading the files the program takes from outside: the settings file, the resource file and
// a bench file. Each is a small regular file. Whatever else stands under the name (a FIFO, a
// device, a folder) is refused without waiting on it, and no more than a set number of bytes
// is read, so a name that someone pointed at a pipe or a huge file cannot stall the start.

#include <cstddef>
#include <string>

namespace veld::files {

enum class ReadStatus {
    Ok,          ///< the text holds the file (or its first bytes, see read_regular_file)
    Missing,     ///< nothing under the name (or a folder on the way is missing)
    Unreadable,  ///< the file is there but cannot be opened or read (permission, I/O error)
    NotRegular,  ///< a folder, FIFO, device or socket stands under the name
    TooLarge,    ///< longer than the limit, where the whole file was asked for
};

struct ReadResult {
    ReadStatus status = ReadStatus::Missing;
    std::string text;  ///< what was read, when status is Ok
    int error = 0;     ///< the system's error number behind Missing or Unreadable
};

/// How read_regular_file treats a file longer than its limit.
enum class Overflow {
    Refuse,     ///< TooLarge
    KeepStart,  ///< Ok with the first `limit` bytes
};

/// Reads the regular file at @p path without blocking on it.
/// @param limit the most bytes taken; @param overflow what a longer file gives.
ReadResult read_regular_file(const char* path, std::size_t limit, Overflow overflow);

/// @return a few words on why @p result is not Ok ("is not a regular file", "cannot be read:
/// Permission denied"), to follow the file's name in a message; "" when it is Ok.
std::string describe_failure(const ReadResult& result, std::size_t limit);

}  // namespace veld::files
