/*
 * Lists every callback the panel resource names, each paired with the string it is looked up by,
 * and hands the list out as a pointer and a count for RegisterCallbacks. Each entry fills one of
 * its two function slots; file_exit and open_help_panel take the second.
 */
#include "app/callback_table.h"

#include <array>

#include "app/exit_sequence.h"
#include "app/supervisor.h"
#include "board/generator.h"
#include "ui/debug_panel.h"
#include "ui/help_panel.h"

namespace {

constexpr std::array kCallbacks = {
    CallbackEntry{"file_exit1", &file_exit1, nullptr},
    CallbackEntry{"file_exit", nullptr, &file_exit},
    CallbackEntry{"CB_Timer", &CB_Timer, nullptr},
    CallbackEntry{"CB_DataSelect", &CB_DataSelect, nullptr},
    CallbackEntry{"CB_Reset", &CB_Reset, nullptr},
    CallbackEntry{"open_debug_panel", &open_debug_panel, nullptr},
    CallbackEntry{"quitDebug", &quitDebug, nullptr},
    CallbackEntry{"CB_Debug", &CB_Debug, nullptr},
    CallbackEntry{"CBTimer_DEBUG", &CBTimer_DEBUG, nullptr},
    CallbackEntry{"HELP_F1", &HELP_F1, nullptr},
    CallbackEntry{"open_help_panel", nullptr, &open_help_panel},
    CallbackEntry{"quitpanel", &quitpanel, nullptr},
};

}  // namespace

// count must not be null. The array is static, so the returned pointer stays valid for the whole
// run.
const CallbackEntry* program_callbacks(std::size_t* count) {
    *count = kCallbacks.size();
    return kCallbacks.data();
}
