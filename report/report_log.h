#pragma once
// Where reports go. The interface attaches the debug panel's message box; until then, and
// whenever it is detached, reports go nowhere.

/// The log's two operations, as the message box offers them. Both return the box's status:
/// negative on failure.
struct ReportLog {
    /// Adds @p text at the log's end; text after the last line break continues the last line.
    int (*append)(const char* text);
    /// Writes @p text over the log's last line.
    int (*replaceLastLine)(const char* text);
};

/// Attaches @p log (kept by pointer: it must outlive its use), or detaches with nullptr.
void attach_report_log(const ReportLog* log);
