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
