#pragma once
// The report channel: every layer formats a whole report into the one message buffer and
// then calls DbugOut, which adds it to the message log while the log is open. A report made
// while the log is closed is not kept: the next report overwrites it.
//
// The log itself (the debug panel's message box) belongs to the interface, which attaches it
// here (report_log.h); this layer knows nothing of panels.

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

/// Adds the buffer's report to the message log while the log is open.
/// @return the log's status of the append, or 0 when the log is closed or none is attached.
int DbugOut();

/// Shows how far long work is, in place, on the log's last line, without adding lines. While
/// that line is still the one a single report opened (the work's opening words, left without
/// a line break) it reads as that report followed by @p continuing. Once another report has
/// come, the progress reads @p ownLine on a line of its own below it. A report that comes
/// while progress is shown first puts the line back as the reports left it, so the log keeps
/// exactly what was reported. Nullptr for both takes the progress away: the line reads as the
/// reports left it, and the work's result continues it. Nothing is written while the log is
/// closed. @return the log's status, or 0.
int DbugProgress(const char* continuing, const char* ownLine);
