#include "ui/core/debug_output.h"

#include <cstdarg>
#include <cstdio>

#include "platform/rte/rte.h"
#include "ui/core/panel_handles.h"
#include "ui/main_uir.h"

DebugOutput g_debugOutput{};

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
    // The message box is a text box: setting its value appends, so the box keeps a log.
    return SetCtrlVal(g_panels.debug, PANELDEBUG_DEBUG_MESSAGES, g_debugOutput.message);
}
