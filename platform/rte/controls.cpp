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

// Passes a stored change to the current view; every setter here calls it only after the control's
// fields hold the new value, so the view reads what was stored.
void notify(Panel& p, Control& c, ControlChange change) {
    state().view->control_changed(p, c, change);
}

// Shared by both integer SetCtrlVal overloads. Nothing is stored and no change is reported when
// the control is missing, has a value type other than int or unsigned, or refuses the value;
// find_control leaves the reason in status.
int set_int(int panel, int control, std::int64_t value, bool from_unsigned) {
    int status = UIENoError;
    Panel* p = nullptr;
    Control* c = find_control(panel, control, &status, &p);
    if (c == nullptr)
        return status;
    switch (value_type(c->def->kind)) {
        case ValueType::Int:
            // A ring takes only the value of one of its items: with items 0, 1 and 2, the value 5
            // is refused.
            if (c->def->kind == ControlKind::Ring) {
                bool known = false;
                for (const RingItem& it : c->def->items)
                    known = known || it.value == value;
                if (!known)
                    return UIEValueOutOfRange;
            }
            // An unsigned above INT32_MAX cannot be an int's value: 0x80000000u arrives as
            // 2147483648 and is refused, while the int -1 passes.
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
    // Only the bytes from text_head on are shown; those before it are already dropped but stay
    // stored until the compaction below.
    if (text.size() - head <= kMaxTextBoxLength)
        return {};
    // Trimming keeps kMaxTextBoxLength minus kTextBoxDropSlack bytes, so the next appends fit
    // again without a trim at each one.
    std::size_t cut = text.size() - (kMaxTextBoxLength - kTextBoxDropSlack);
    const std::size_t nl = text.find('\n', cut);
    if (nl != std::string::npos) {
        // Moves the cut past the first line break at or after it, so the first shown line is
        // whole.
        cut = nl + 1;
    } else {
        // No break follows, so UTF-8 continuation bytes (10xxxxxx) are skipped and the cut lands
        // on a character's first byte.
        while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            ++cut;
    }
    // The dropped span goes back to the caller, which stores it in last_dropped before notifying.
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
    // The min keeps substr in range when text_head lies beyond the stored text.
    return std::string_view(c.text_value).substr(std::min(c.text_head, c.text_value.size()));
}

}  // namespace

std::string value_text(const Control& c) {
    switch (c.def->kind) {
        // A ring shows the text of the first item with its value, or nothing when no item has it.
        case ControlKind::Ring:
            for (const RingItem& it : c.def->items)
                if (it.value == c.int_value)
                    return it.text;
            return {};
        case ControlKind::Numeric: {
            char buf[16];
            const auto v = static_cast<std::uint32_t>(c.int_value);
            // Numeric values print as their 32-bit pattern: -1 is FFFFFFFF in Hex8 and 4294967295
            // in decimal; 255 is 000000FF.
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
            // Only the shown part past text_head, not the dropped front of a text box.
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

// An unsigned converts to int64_t without sign change, so values above INT32_MAX reach set_int's
// range check intact.
int SetCtrlVal(int panel, int control, unsigned int value) {
    return veld::rte::set_int(panel, control, value, true);
}

int SetCtrlVal(int panel, int control, const char* value) {
    int status = UIENoError;
    Panel* p = nullptr;
    Control* c = find_control(panel, control, &status, &p);
    if (c == nullptr)
        return status;
    // Only text kinds take a string; the type is checked before the value is read.
    if (veld::rte::value_type(c->def->kind) != ValueType::Text)
        return UIETypeMismatch;
    if (value == nullptr)
        value = "";
    // strnlen caps the copy at kMaxSetText (64 KiB); longer input is cut, not refused.
    const std::string text(value, strnlen(value, veld::rte::kMaxSetText));
    // A text box appends: text "a\n" plus "b" gives "a\nb"; old lines are then trimmed, and both
    // the appended and the dropped text are recorded before the view is told.
    if (c->def->kind == ControlKind::TextBox) {
        c->text_value += text;
        c->last_dropped = veld::rte::trim_front(*c);
        c->last_appended = text;
        veld::rte::notify(*p, *c, ControlChange::Appended);
    } else {
        // Other text controls are replaced whole, and text_head goes back to 0 so all of the new
        // text is shown.
        c->text_value = text;
        c->text_head = 0;
        veld::rte::notify(*p, *c, ControlChange::Value);
    }
    return UIENoError;
}

namespace {

/// The text box @p control of @p panel, or nullptr with @p status saying why.
Control* find_text_box(int panel, int control, int* status, Panel** owner = nullptr) {
    Control* c = find_control(panel, control, status, owner);
    // A control that exists but is not a text box yields UIETypeMismatch.
    if (c != nullptr && c->def->kind != ControlKind::TextBox) {
        *status = UIETypeMismatch;
        return nullptr;
    }
    return c;
}

/// Where line @p index of a text box lies in its store, line break left out: lines are
/// counted from the text's head. @return false when it has no such line.
bool line_bounds(const Control& c, int index, std::size_t* start, std::size_t* end) {
    // Walks index line breaks from the head: for shown text "ab\ncd", index 0 spans "ab", 1 spans
    // "cd", and 2 has no line.
    if (index < 0)
        return false;
    const std::string& all = c.text_value;
    std::size_t at = std::min(c.text_head, all.size());
    for (int i = 0; i < index; ++i) {
        const std::size_t nl = all.find('\n', at);
        if (nl == std::string::npos)
            return false;
        at = nl + 1;
    }
    *start = at;
    *end = std::min(all.find('\n', at), all.size());
    return true;
}

}  // namespace

int GetNumTextBoxLines(int panel, int control, int* count) {
    if (count == nullptr)
        return UIEValueOutOfRange;
    int status = UIENoError;
    const Control* c = find_text_box(panel, control, &status);
    if (c == nullptr)
        return status;
    // Lines are line breaks plus one, so empty text counts 1 and "a\n" counts 2, its last line
    // empty.
    const std::string_view text = veld::rte::shown_text(*c);
    *count = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    return UIENoError;
}

int GetTextBoxLineLength(int panel, int control, int index, int* length) {
    if (length == nullptr)
        return UIEValueOutOfRange;
    int status = UIENoError;
    const Control* c = find_text_box(panel, control, &status);
    if (c == nullptr)
        return status;
    std::size_t start = 0;
    std::size_t end = 0;
    // The length is in bytes, line break excluded.
    if (!line_bounds(*c, index, &start, &end))
        return UIEValueOutOfRange;
    *length = static_cast<int>(end - start);
    return UIENoError;
}

int ReplaceTextBoxLine(int panel, int control, int index, const char* text) {
    int status = UIENoError;
    Panel* p = nullptr;
    Control* c = find_text_box(panel, control, &status, &p);
    if (c == nullptr)
        return status;
    std::size_t start = 0;
    std::size_t end = 0;
    if (!line_bounds(*c, index, &start, &end))
        return UIEValueOutOfRange;
    const std::string_view given =
        text == nullptr ? std::string_view{}
                        : std::string_view(text, strnlen(text, veld::rte::kMaxSetText));
    // Only the part before the first line break is taken, so the box keeps its number of lines:
    // "x\ny" becomes "x", and null text empties the line.
    const std::string line(given.substr(0, std::min(given.find('\n'), given.size())));
    c->text_value.replace(start, end - start, line);
    // A longer line can push the text past its bound, so it is trimmed as after an append.
    c->last_dropped = veld::rte::trim_front(*c);
    c->last_appended = line;
    c->replaced_line = index;
    veld::rte::notify(*p, *c, ControlChange::LineReplaced);
    return UIENoError;
}

namespace {

// The 32 bits of an int or unsigned control's value.
int get_int_bits(int panel, int control, std::uint32_t* bits) {
    int status = UIENoError;
    Control* c = find_control(panel, control, &status);
    if (c == nullptr)
        return status;
    // Both integer getters read the same 32-bit pattern; text kinds are refused.
    const ValueType t = veld::rte::value_type(c->def->kind);
    if (t != ValueType::Int && t != ValueType::Unsigned)
        return UIETypeMismatch;
    *bits = static_cast<std::uint32_t>(c->int_value);
    return UIENoError;
}

}  // namespace

int GetCtrlVal(int panel, int control, int* value) {
    std::uint32_t bits = 0;
    // An unsigned control holding FFFFFFFF reads as -1 here. A null value still gets the status,
    // with nothing written.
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
    // Copies at most size - 1 bytes and always ends with a null; longer text is cut without an
    // error, and size 0 writes nothing.
    if (value != nullptr && size > 0) {
        const std::string_view text = veld::rte::shown_text(*c);
        const std::size_t n = std::min(size - 1, text.size());
        std::memcpy(value, text.data(), n);
        value[n] = '\0';
    }
    return UIENoError;
}
