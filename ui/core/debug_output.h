#pragma once
// The report channel: every layer formats a whole report into the one message buffer and
// then calls DbugOut, which appends it to the debug panel's message log while that panel is
// open. A report made while the panel is closed is not kept: the next report overwrites it.

#include <cstddef>

/// Size of the report buffer, terminator included. The longest report is under 110 characters.
inline constexpr std::size_t kDebugMessageSize = 256;

struct DebugOutput {
    char message[kDebugMessageSize];  ///< the last report formatted, NUL-terminated
    int debugPanelOpen;               ///< 1 while the debug panel is shown; gates every write to it
};

extern DebugOutput g_debugOutput;

/// Formats a report into the buffer, overwriting the previous one. A report longer than the
/// buffer is cut at kDebugMessageSize - 1 characters; nothing is written beyond the buffer.
/// @return the length the whole report would have had (as vsnprintf), or a negative value on
/// a formatting error, in which case the buffer holds an empty report.
int DbugFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Appends the buffer's report to the debug panel's message log while the panel is open.
/// @return the run-time's status of the append, or 0 when the panel is closed.
int DbugOut();
