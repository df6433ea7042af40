#include "report/report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "report/report_log.h"

DebugOutput g_debugOutput{};

namespace {

const ReportLog* g_log = nullptr;

/// What the log's last line holds as the reports left it: the text after the last line break
/// (bounded; a longer line is only known to be long) and how many reports wrote it.
struct OpenLine {
    char text[2 * kDebugMessageSize] = {};
    bool overlong = false;
    int reports = 0;
};
OpenLine g_line;

/// Where progress stands on the log's last line.
enum class Progress { None, Continuing, OwnLine };
Progress g_progress = Progress::None;
bool g_progressShown = false;  ///< the last line shows progress now, not what was reported

bool log_open() {
    return g_debugOutput.debugPanelOpen != 0 && g_log != nullptr;
}

void note_appended(const char* text) {
    if (text[0] == '\0')
        return;
    const char* rest = std::strrchr(text, '\n');
    if (rest != nullptr) {
        g_line = OpenLine{};
        text = rest + 1;
        if (text[0] == '\0')
            return;
    }
    const std::size_t used = std::strlen(g_line.text);
    const std::size_t length = std::strlen(text);
    if (used + length >= sizeof g_line.text)
        g_line.overlong = true;
    else
        std::memcpy(g_line.text + used, text, length + 1);
    ++g_line.reports;
}

int append(const char* text) {
    const int status = g_log->append(text);
    if (status >= 0)
        note_appended(text);
    return status;
}

/// Puts the last line back as the reports left it, if progress shows on it.
int put_line_back() {
    if (!g_progressShown)
        return 0;
    g_progressShown = false;
    return g_log->replaceLastLine(g_line.text);
}

}  // namespace

void attach_report_log(const ReportLog* log) {
    g_log = log;
}

int DbugFormat(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const int length =
        std::vsnprintf(g_debugOutput.message, sizeof g_debugOutput.message, format, args);
    va_end(args);
    if (length < 0)
        g_debugOutput.message[0] = '\0';
    return length;
}

int DbugOut() {
    if (!log_open())
        return 0;
    const int status = put_line_back();
    if (status < 0)
        return status;
    // Progress that was on the line the work opened moves below this report.
    if (g_progress == Progress::Continuing)
        g_progress = Progress::OwnLine;
    return append(g_debugOutput.message);
}

int DbugProgress(const char* continuing, const char* ownLine) {
    if (continuing == nullptr && ownLine == nullptr) {
        // Only the log's look is at stake: a failed write leaves the progress in view.
        if (log_open())
            static_cast<void>(put_line_back());
        g_progressShown = false;
        g_progress = Progress::None;
        return 0;
    }
    if (!log_open())
        return 0;
    if (g_progress == Progress::None)
        g_progress =
            g_line.reports == 1 && !g_line.overlong ? Progress::Continuing : Progress::OwnLine;
    char shown[2 * kDebugMessageSize + kDebugMessageSize];
    if (g_progress == Progress::Continuing) {
        std::snprintf(shown, sizeof shown, "%s%s", g_line.text, continuing ? continuing : "");
    } else {
        // The progress line of its own starts below whatever the reports left open.
        if (g_line.reports != 0) {
            const int status = append("\n");
            if (status < 0)
                return status;
        }
        std::snprintf(shown, sizeof shown, "%s", ownLine ? ownLine : "");
    }
    g_progressShown = true;
    return g_log->replaceLastLine(shown);
}
