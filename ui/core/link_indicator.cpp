#include "ui/core/link_indicator.h"

#include <cstdio>

#include "platform/rte/rte.h"
#include "ui/core/panel_handles.h"
#include "ui/core/text_wrap.h"
#include "ui/main_uir.h"

namespace {

constexpr int kLinkLostBackground = VAL_LT_GRAY;
constexpr int kLinkUpBackground = VAL_WHITE;

constexpr std::size_t kTooltipSize = 512;
constexpr std::size_t kStatusTextSize = 64;
/// Where the status line would say "Init USB ...": the board is there, but not for this user.
constexpr const char* kNoAccessText = "No access";
/// A tooltip line no longer than this reads at a glance (about 400 pixels in the dialog font).
constexpr std::size_t kTooltipLineChars = 60;

/// The LED's tooltip as the resource gives it, taken before the first change.
const char* resource_tooltip() {
    static char text[kTooltipSize] = {};
    static bool taken = false;
    if (!taken) {
        taken = GetCtrlAttribute(g_panels.main, PANELMAIN_USB_ALIVE, ATTR_TOOLTIP_TEXT, text,
                                 sizeof text) >= 0;
        if (!taken)
            text[0] = '\0';
    }
    return text;
}

/// The status line's text as the resource gives it ("Init USB ..."), taken before the first
/// change.
const char* resource_status_text() {
    static char text[kStatusTextSize] = {};
    static bool taken = false;
    if (!taken) {
        taken = GetCtrlVal(g_panels.main, PANELMAIN_T_PLEASE_WAIT, text, sizeof text) >= 0;
        if (!taken)
            text[0] = '\0';
    }
    return text;
}

}  // namespace

void show_link_good() {
    const char* tooltip = resource_tooltip();
    SetCtrlVal(g_panels.main, PANELMAIN_USB_ALIVE, 1);
    SetCtrlAttribute(g_panels.main, PANELMAIN_SERIAL_NUMBER, ATTR_TEXT_BGCOLOR, kLinkUpBackground);
    SetCtrlAttribute(g_panels.main, PANELMAIN_USB_ALIVE, ATTR_TOOLTIP_TEXT, tooltip);
}

void show_link_not_good(const char* why) {
    const char* base = resource_tooltip();
    char tooltip[kTooltipSize];
    if (why == nullptr || why[0] == '\0') {
        std::snprintf(tooltip, sizeof tooltip, "%s", base);
    } else {
        std::snprintf(tooltip, sizeof tooltip, "%s\n%s", base, why);
        wrap_at_spaces(tooltip, kTooltipLineChars);
    }
    SetCtrlVal(g_panels.main, PANELMAIN_USB_ALIVE, 0);
    SetCtrlAttribute(g_panels.main, PANELMAIN_SERIAL_NUMBER, ATTR_TEXT_BGCOLOR,
                     kLinkLostBackground);
    SetCtrlAttribute(g_panels.main, PANELMAIN_USB_ALIVE, ATTR_TOOLTIP_TEXT, tooltip);
}

void show_no_access(const char* advice) {
    resource_status_text();
    show_link_not_good(advice);
    char tooltip[kTooltipSize];
    std::snprintf(tooltip, sizeof tooltip, "%s", advice != nullptr ? advice : "");
    wrap_at_spaces(tooltip, kTooltipLineChars);
    SetCtrlVal(g_panels.main, PANELMAIN_T_PLEASE_WAIT, kNoAccessText);
    SetCtrlAttribute(g_panels.main, PANELMAIN_T_PLEASE_WAIT, ATTR_TOOLTIP_TEXT, tooltip);
    SetCtrlAttribute(g_panels.main, PANELMAIN_T_PLEASE_WAIT, ATTR_VISIBLE, 1);
}

void end_no_access() {
    SetCtrlVal(g_panels.main, PANELMAIN_T_PLEASE_WAIT, resource_status_text());
    SetCtrlAttribute(g_panels.main, PANELMAIN_T_PLEASE_WAIT, ATTR_TOOLTIP_TEXT, "");
    SetCtrlAttribute(g_panels.main, PANELMAIN_T_PLEASE_WAIT, ATTR_VISIBLE, 0);
}
