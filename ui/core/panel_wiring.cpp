#include "ui/core/panel_wiring.h"

#include "board/generator.h"
#include "link/board_health.h"
#include "platform/rte/rte.h"
#include "report/report_log.h"
#include "ui/core/link_indicator.h"
#include "ui/core/panel_handles.h"
#include "ui/main_uir.h"

namespace {

// The message box is a text box: setting its value appends, so the box keeps a log.
int append_to_log(const char* text) {
    return SetCtrlVal(g_panels.debug, PANELDEBUG_DEBUG_MESSAGES, text);
}

int replace_last_log_line(const char* text) {
    int lines = 0;
    const int status = GetNumTextBoxLines(g_panels.debug, PANELDEBUG_DEBUG_MESSAGES, &lines);
    if (status < 0)
        return status;
    return ReplaceTextBoxLine(g_panels.debug, PANELDEBUG_DEBUG_MESSAGES, lines - 1, text);
}

constexpr ReportLog kDebugPanelLog{&append_to_log, &replace_last_log_line};

/// The ring is read on the main panel whichever panel a callback was given.
int pattern_ring_value() {
    int ringValue = 0;
    GetCtrlVal(g_panels.main, PANELMAIN_DATA_SELECT, &ringValue);
    return ringValue;
}

}  // namespace

void wire_panels() {
    attach_report_log(&kDebugPanelLog);
    observe_board_health(&show_link_not_good);
    take_pattern_from(&pattern_ring_value);
}
