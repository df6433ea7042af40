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

// Progress in place. Long work (the loopback test) holds the log's last line, the one its
// opening words left open, and shows how far it is by writing that line again and again
// instead of adding a line each time. The line reads its opening words again when the work
// ends, and when another report comes meanwhile, which then continues the line as it would
// have without progress; the progress goes on below it, on a line of its own.

/// Holds the log's last line, which reads @p resting (up to 255 characters).
void DbugHoldLastLine(const char* resting);
/// @return true once a report has come after the held line: the progress is then on a line of
/// its own, below that report.
bool DbugHeldLineMoved();
/// Shows the buffer's report (up to a line break) as the held line. Nothing is written while
/// the panel is closed or no line is held. @return the run-time's status, or 0.
int DbugOutProgress();
/// Lets go of the held line, which reads its resting text again (an empty line once it has
/// moved): the work's result continues it.
void DbugReleaseLine();
