// Control values: set from code (no callback), read back, and shown as text.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/rte/rte.h"
#include "platform/rte/state.h"

namespace veld::rte {
namespace {

/// Longest text a string or text message takes in one call.
constexpr std::size_t kMaxSetText = 64 * 1024;

void notify(Panel& p, Control& c, ControlChange change) {
    state().view->control_changed(p, c, change);
}

int set_int(int panel, int control, std::int64_t value, bool from_unsigned) {
    int status = UIENoError;
    Panel* p = nullptr;
    Control* c = find_control(panel, control, &status, &p);
    if (c == nullptr)
        return status;
    switch (value_type(c->def->kind)) {
        case ValueType::Int:
            if (c->def->kind == ControlKind::Ring) {
                bool known = false;
                for (const RingItem& it : c->def->items)
                    known = known || it.value == value;
                if (!known)
                    return UIEValueOutOfRange;
            }
            if (from_unsigned && value > INT32_MAX)
                return UIEValueOutOfRange;
            c->int_value = value;
            break;
        case ValueType::Unsigned:
            // An int is taken as its 32-bit pattern: the not-open handle -1 shows as FFFFFFFF.
            c->int_value = static_cast<std::uint32_t>(value);
            break;
        default:
            return UIETypeMismatch;
    }
    notify(*p, *c, ControlChange::Value);
    return UIENoError;
}

/// Drops whole lines from the front of a text box's text until it fits its bound. @return
/// what was dropped. A single line longer than the bound is cut, but never inside a UTF-8
/// character.
std::string trim_front(Control& c) {
    std::string& text = c.text_value;
    std::size_t& head = c.text_head;
    if (text.size() - head <= kMaxTextBoxLength)
        return {};
    std::size_t cut = text.size() - kMaxTextBoxLength;
    const std::size_t nl = text.find('\n', cut);
    if (nl != std::string::npos) {
        cut = nl + 1;
    } else {
        while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            ++cut;
    }
    std::string dropped = text.substr(head, cut - head);
    head = cut;
    // Cut off once a quarter of the bound has gone by: a move of the whole text every
    // 256 KiB of lines rather than at each one.
    if (head >= kMaxTextBoxLength / 4) {
        text.erase(0, head);
        head = 0;
    }
    return dropped;
}

std::string_view shown_text(const Control& c) {
    return std::string_view(c.text_value).substr(std::min(c.text_head, c.text_value.size()));
}

}  // namespace

std::string value_text(const Control& c) {
    switch (c.def->kind) {
        case ControlKind::Ring:
            for (const RingItem& it : c.def->items)
                if (it.value == c.int_value)
                    return it.text;
            return {};
        case ControlKind::Numeric: {
            char buf[16];
            const auto v = static_cast<std::uint32_t>(c.int_value);
            if (c.def->format == NumericFormat::Hex8) {
                std::snprintf(buf, sizeof buf, "%08" PRIX32, v);
            } else {
                std::snprintf(buf, sizeof buf, "%" PRIu32, v);
            }
            return buf;
        }
        case ControlKind::Led:
        case ControlKind::CheckBox:
        case ControlKind::ToggleButton:
            return std::to_string(c.int_value);
        case ControlKind::String:
        case ControlKind::TextBox:
        case ControlKind::TextMessage:
            return std::string(shown_text(c));
        case ControlKind::CommandButton:
            return c.def->text;
        case ControlKind::Decoration:
        case ControlKind::Timer:
            return {};
    }
    return {};
}

}  // namespace veld::rte

using veld::rte::Control;
using veld::rte::ControlChange;
using veld::rte::ControlKind;
using veld::rte::find_control;
using veld::rte::Panel;
using veld::rte::ValueType;

int SetCtrlVal(int panel, int control, int value) {
    return veld::rte::set_int(panel, control, value, false);
}

int SetCtrlVal(int panel, int control, unsigned int value) {
    return veld::rte::set_int(panel, control, value, true);
}

int SetCtrlVal(int panel, int control, const char* value) {
    int status = UIENoError;
    Panel* p = nullptr;
    Control* c = find_control(panel, control, &status, &p);
    if (c == nullptr)
        return status;
    if (veld::rte::value_type(c->def->kind) != ValueType::Text)
        return UIETypeMismatch;
    if (value == nullptr)
        value = "";
    const std::string text(value, strnlen(value, veld::rte::kMaxSetText));
    if (c->def->kind == ControlKind::TextBox) {
        c->text_value += text;
        c->last_dropped = veld::rte::trim_front(*c);
        c->last_appended = text;
        veld::rte::notify(*p, *c, ControlChange::Appended);
    } else {
        c->text_value = text;
        c->text_head = 0;
        veld::rte::notify(*p, *c, ControlChange::Value);
    }
    return UIENoError;
}

namespace {

// The 32 bits of an int or unsigned control's value.
int get_int_bits(int panel, int control, std::uint32_t* bits) {
    int status = UIENoError;
    Control* c = find_control(panel, control, &status);
    if (c == nullptr)
        return status;
    const ValueType t = veld::rte::value_type(c->def->kind);
    if (t != ValueType::Int && t != ValueType::Unsigned)
        return UIETypeMismatch;
    *bits = static_cast<std::uint32_t>(c->int_value);
    return UIENoError;
}

}  // namespace

int GetCtrlVal(int panel, int control, int* value) {
    std::uint32_t bits = 0;
    const int status = get_int_bits(panel, control, &bits);
    if (status == UIENoError && value != nullptr)
        *value = static_cast<int>(bits);
    return status;
}

int GetCtrlVal(int panel, int control, unsigned int* value) {
    std::uint32_t bits = 0;
    const int status = get_int_bits(panel, control, &bits);
    if (status == UIENoError && value != nullptr)
        *value = bits;
    return status;
}

int GetCtrlVal(int panel, int control, char* value, std::size_t size) {
    int status = UIENoError;
    Control* c = find_control(panel, control, &status);
    if (c == nullptr)
        return status;
    if (veld::rte::value_type(c->def->kind) != ValueType::Text)
        return UIETypeMismatch;
    if (value != nullptr && size > 0) {
        const std::string_view text = veld::rte::shown_text(*c);
        const std::size_t n = std::min(size - 1, text.size());
        std::memcpy(value, text.data(), n);
        value[n] = '\0';
    }
    return UIENoError;
}
