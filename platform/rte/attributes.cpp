// Panel and control attributes.
#include <algorithm>
#include <cstring>

#include "platform/rte/dispatch.h"
#include "platform/rte/rte.h"
#include "platform/rte/state.h"

namespace veld::rte {
namespace {

// The four attributes whose values are strings. Every setter and getter uses this test to tell a
// value of the wrong type (UIETypeMismatch) from a string attribute this kind of object does not
// carry (UIEBadAttribute). For example, ATTR_LABEL_TEXT passed to a panel's string setter gives
// UIEBadAttribute, while ATTR_TOP passed to it gives UIETypeMismatch.
bool is_text_attribute(int attribute) {
    return attribute == ATTR_TITLE || attribute == ATTR_TOOLTIP_TEXT ||
           attribute == ATTR_LABEL_TEXT || attribute == ATTR_CTRL_VAL;
}

// Writes at most size - 1 characters and always ends them with a terminator, so longer text is cut
// without any error: with size 4, "Hello" comes out as "Hel". A null buffer or a size of 0 writes
// nothing and still returns UIENoError.
int copy_out(const std::string& text, char* out, std::size_t size) {
    if (out != nullptr && size > 0) {
        const std::size_t n = std::min(size - 1, text.size());
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    }
    return UIENoError;
}

// A null value becomes the empty string. At most kMaxTextLength characters are read, so text that
// is too long, or has no terminator within that bound, is stored cut.
std::string bounded(const char* value) {
    if (value == nullptr)
        return {};
    return std::string(value, strnlen(value, kMaxTextLength));
}

// Sizes must lie in 0..kMaxCoordinate; positions may also be negative, down to -kMaxCoordinate.
bool coordinate_ok(int v, bool size) {
    return v >= (size ? 0 : -kMaxCoordinate) && v <= kMaxCoordinate;
}

/// @return the field of @p r that @p attribute names, or nullptr.
int* rect_field(Rect& r, int attribute) {
    // Only the four rectangle attributes have a field here; the callers report a null result as
    // UIEBadAttribute.
    switch (attribute) {
        case ATTR_TOP:
            return &r.top;
        case ATTR_LEFT:
            return &r.left;
        case ATTR_WIDTH:
            return &r.width;
        case ATTR_HEIGHT:
            return &r.height;
        default:
            return nullptr;
    }
}

}  // namespace
}  // namespace veld::rte

using veld::rte::Control;
using veld::rte::ControlChange;
using veld::rte::ControlKind;
using veld::rte::find_control;
using veld::rte::find_panel;
using veld::rte::Panel;
using veld::rte::PanelChange;
using veld::rte::state;

int SetPanelAttribute(int panel, int attribute, const char* value) {
    Panel* p = find_panel(panel);
    if (p == nullptr)
        return UIEBadPanelHandle;
    // A panel's only string attribute is its title.
    if (attribute != ATTR_TITLE)
        return veld::rte::is_text_attribute(attribute) ? UIEBadAttribute : UIETypeMismatch;
    p->title = veld::rte::bounded(value);
    state().view->panel_changed(*p, PanelChange::Title);
    return UIENoError;
}

int SetPanelAttribute(int panel, int attribute, int value) {
    Panel* p = find_panel(panel);
    if (p == nullptr)
        return UIEBadPanelHandle;
    if (veld::rte::is_text_attribute(attribute))
        return UIETypeMismatch;
    // Visibility does not touch a stored field here: it goes through DisplayPanel or HidePanel,
    // and their status is returned as it stands.
    if (attribute == ATTR_VISIBLE)
        return value != 0 ? DisplayPanel(panel) : HidePanel(panel);
    int* field = veld::rte::rect_field(p->rect, attribute);
    if (field == nullptr)
        return UIEBadAttribute;
    // A new width or height is reported to the view as an attribute change, and a new top or left
    // as a move.
    const bool size = attribute == ATTR_WIDTH || attribute == ATTR_HEIGHT;
    if (!veld::rte::coordinate_ok(value, size))
        return UIEValueOutOfRange;
    *field = value;
    state().view->panel_changed(*p, size ? PanelChange::Attribute : PanelChange::Moved);
    return UIENoError;
}

int GetPanelAttribute(int panel, int attribute, int* value) {
    Panel* p = find_panel(panel);
    if (p == nullptr)
        return UIEBadPanelHandle;
    if (veld::rte::is_text_attribute(attribute))
        return UIETypeMismatch;
    // The value is found before it is written, so a null value still checks the handle and the
    // attribute and returns their status.
    int v = 0;
    if (attribute == ATTR_VISIBLE) {
        v = p->visible ? 1 : 0;
    } else if (const int* field = veld::rte::rect_field(p->rect, attribute)) {
        v = *field;
    } else {
        return UIEBadAttribute;
    }
    if (value != nullptr)
        *value = v;
    return UIENoError;
}

int GetPanelAttribute(int panel, int attribute, char* value, std::size_t size) {
    Panel* p = find_panel(panel);
    if (p == nullptr)
        return UIEBadPanelHandle;
    if (attribute != ATTR_TITLE)
        return veld::rte::is_text_attribute(attribute) ? UIEBadAttribute : UIETypeMismatch;
    // The title is copied out, cut to fit the caller's buffer.
    return veld::rte::copy_out(p->title, value, size);
}

int SetCtrlAttribute(int panel, int control, int attribute, int value) {
    int status = UIENoError;
    Panel* p = nullptr;
    Control* c = find_control(panel, control, &status, &p);
    if (c == nullptr)
        return status;
    if (veld::rte::is_text_attribute(attribute))
        return UIETypeMismatch;
    // Timers carry only the shared flags and their own two attributes. The rectangle attributes
    // are refused for them even though a Control has a rect, and ATTR_ENABLED and ATTR_INTERVAL_MS
    // are refused for every other kind.
    const bool timer = c->def->kind == ControlKind::Timer;
    switch (attribute) {
        case ATTR_VISIBLE:
            c->visible = value != 0;
            break;
        case ATTR_DIMMED:
            c->dimmed = value != 0;
            break;
        case ATTR_TEXT_BGCOLOR:
            if (value < 0 || value > 0xFFFFFF)
                return UIEValueOutOfRange;
            c->text_bgcolor = value;
            break;
        case ATTR_ENABLED:
            if (!timer)
                return UIEBadAttribute;
            // Only the change from disabled to enabled sets a schedule, one interval from now:
            // with 100 ms, enabling at t makes the next tick t + 100 ms. Enabling a timer that is
            // already enabled keeps its pending tick.
            if (value != 0 && !c->timer_enabled)
                c->next_tick = veld::clock().now() + c->interval;
            c->timer_enabled = value != 0;
            break;
        case ATTR_INTERVAL_MS:
            if (!timer)
                return UIEBadAttribute;
            if (value <= 0)
                return UIEValueOutOfRange;
            // A new interval restarts the countdown from now, whether or not the timer is enabled.
            c->interval = std::chrono::milliseconds(value);
            c->next_tick = veld::clock().now() + c->interval;
            break;
        default: {
            int* field = veld::rte::rect_field(c->rect, attribute);
            // The attribute is checked before the kind, so an attribute with no field is always
            // UIEBadAttribute, for timers as for any other control.
            if (field == nullptr || timer)
                return UIEBadAttribute;
            const bool size = attribute == ATTR_WIDTH || attribute == ATTR_HEIGHT;
            if (!veld::rte::coordinate_ok(value, size))
                return UIEValueOutOfRange;
            *field = value;
        }
    }
    state().view->control_changed(*p, *c, ControlChange::Attribute);
    // Only changes to a timer wake the view, which then sees the timer's new schedule.
    if (timer && state().view != nullptr)
        state().view->wake();
    return UIENoError;
}

int SetCtrlAttribute(int panel, int control, int attribute, const char* value) {
    int status = UIENoError;
    Panel* p = nullptr;
    Control* c = find_control(panel, control, &status, &p);
    if (c == nullptr)
        return status;
    if (attribute == ATTR_TOOLTIP_TEXT) {
        c->tooltip = veld::rte::bounded(value);
    } else if (attribute == ATTR_LABEL_TEXT) {
        c->label = veld::rte::bounded(value);
    } else {
        // Labels and tooltips are the only string attributes a control can set; ATTR_TITLE and
        // ATTR_CTRL_VAL are refused here as bad attributes.
        return veld::rte::is_text_attribute(attribute) ? UIEBadAttribute : UIETypeMismatch;
    }
    state().view->control_changed(*p, *c, ControlChange::Attribute);
    return UIENoError;
}

int GetCtrlAttribute(int panel, int control, int attribute, int* value) {
    int status = UIENoError;
    Control* c = find_control(panel, control, &status);
    if (c == nullptr)
        return status;
    if (veld::rte::is_text_attribute(attribute))
        return UIETypeMismatch;
    const bool timer = c->def->kind == ControlKind::Timer;
    int v = 0;
    switch (attribute) {
        case ATTR_VISIBLE:
            v = c->visible ? 1 : 0;
            break;
        case ATTR_DIMMED:
            v = c->dimmed ? 1 : 0;
            break;
        case ATTR_TEXT_BGCOLOR:
            v = c->text_bgcolor;
            break;
        case ATTR_ENABLED:
            if (!timer)
                return UIEBadAttribute;
            v = c->timer_enabled ? 1 : 0;
            break;
        case ATTR_INTERVAL_MS:
            if (!timer)
                return UIEBadAttribute;
            // The interval is stored as a duration and read back as whole milliseconds.
            v = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(c->interval).count());
            break;
        default: {
            const int* field = veld::rte::rect_field(c->rect, attribute);
            if (field == nullptr || timer)
                return UIEBadAttribute;
            v = *field;
        }
    }
    if (value != nullptr)
        *value = v;
    return UIENoError;
}

int GetCtrlAttribute(int panel, int control, int attribute, char* value, std::size_t size) {
    int status = UIENoError;
    Control* c = find_control(panel, control, &status);
    if (c == nullptr)
        return status;
    // ATTR_CTRL_VAL can be read as text, made by value_text from the control's value, although the
    // string setter refuses it.
    switch (attribute) {
        case ATTR_TOOLTIP_TEXT:
            return veld::rte::copy_out(c->tooltip, value, size);
        case ATTR_LABEL_TEXT:
            return veld::rte::copy_out(c->label, value, size);
        case ATTR_CTRL_VAL:
            return veld::rte::copy_out(veld::rte::value_text(*c), value, size);
        default:
            return veld::rte::is_text_attribute(attribute) ? UIEBadAttribute : UIETypeMismatch;
    }
}
