#include "ui/core/debug_output.h"

#include <cstdarg>
#include <cstdio>

#include "platform/rte/rte.h"
#include "ui/core/panel_handles.h"
#include "ui/main_uir.h"

DebugOutput g_debugOutput{};

namespace {

/// Reports added to the log: a held line is still the last one while this has not moved.
unsigned g_appends = 0;

struct HeldLine {
    bool active = false;
    bool moved = false;    ///< a report came after it; the progress went below
    bool shown = false;    ///< the line shows progress now, not its resting text
    unsigned appends = 0;  ///< g_appends when the line was last written
    char resting[kDebugMessageSize] = {};
};
HeldLine g_held;

bool held_line_is_last() {
    return g_held.active && g_held.appends == g_appends;
}

int set_last_line(const char* text) {
    int lines = 0;
    const int status = GetNumTextBoxLines(g_panels.debug, PANELDEBUG_DEBUG_MESSAGES, &lines);
    if (status < 0)
        return status;
    return ReplaceTextBoxLine(g_panels.debug, PANELDEBUG_DEBUG_MESSAGES, lines - 1, text);
}

/// Starts a line of the log's own at its end, unless its last line is empty already.
int start_line() {
    int lines = 0;
    int length = 0;
    int status = GetNumTextBoxLines(g_panels.debug, PANELDEBUG_DEBUG_MESSAGES, &lines);
    if (status >= 0)
        status =
            GetTextBoxLineLength(g_panels.debug, PANELDEBUG_DEBUG_MESSAGES, lines - 1, &length);
    if (status < 0 || length == 0)
        return status;
    ++g_appends;
    return SetCtrlVal(g_panels.debug, PANELDEBUG_DEBUG_MESSAGES, "\n");
}

}  // namespace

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
    if (g_debugOutput.debugPanelOpen == 0)
        return 0;
    // A report that comes while progress is shown continues the line as it reads without it.
    if (held_line_is_last() && g_held.shown) {
        const int status = set_last_line(g_held.resting);
        if (status < 0)
            return status;
        g_held.shown = false;
    }
    // The message box is a text box: setting its value appends, so the box keeps a log.
    ++g_appends;
    return SetCtrlVal(g_panels.debug, PANELDEBUG_DEBUG_MESSAGES, g_debugOutput.message);
}

void DbugHoldLastLine(const char* resting) {
    g_held = HeldLine{};
    g_held.active = true;
    g_held.appends = g_appends;
    std::snprintf(g_held.resting, sizeof g_held.resting, "%s", resting != nullptr ? resting : "");
}

bool DbugHeldLineMoved() {
    return g_held.active && (g_held.moved || g_held.appends != g_appends);
}

int DbugOutProgress() {
    if (g_debugOutput.debugPanelOpen == 0 || !g_held.active)
        return 0;
    if (!held_line_is_last()) {
        const int status = start_line();
        if (status < 0)
            return status;
        g_held.moved = true;
        g_held.resting[0] = '\0';
        g_held.appends = g_appends;
    }
    g_held.shown = true;
    return set_last_line(g_debugOutput.message);
}

void DbugReleaseLine() {
    if (g_debugOutput.debugPanelOpen != 0 && held_line_is_last() && g_held.shown) {
        // Only the log's look is at stake: a failed write leaves the progress in view.
        static_cast<void>(set_last_line(g_held.resting));
    }
    g_held = HeldLine{};
}
