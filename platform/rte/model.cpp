/*
 * Maps each control kind to the value type its values are set and read as, and to its spelling in
 * the resource file. Both switches name every enumerator. The returns after them give
 * ValueType::None and "" for a value outside the enumeration.
 */
#include "platform/rte/model.h"

namespace veld::rte {

ValueType value_type(ControlKind kind) {
    switch (kind) {
        case ControlKind::ToggleButton:
        case ControlKind::CheckBox:
        case ControlKind::Ring:
        case ControlKind::Led:
            return ValueType::Int;
        case ControlKind::Numeric:
            // Numeric is the only kind read as unsigned; the other value-holding integer kinds are
            // plain Int.
            return ValueType::Unsigned;
        case ControlKind::String:
        case ControlKind::TextBox:
        case ControlKind::TextMessage:
            return ValueType::Text;
        case ControlKind::CommandButton:
        case ControlKind::Decoration:
        case ControlKind::Timer:
            return ValueType::None;
    }
    return ValueType::None;
}

const char* kind_name(ControlKind kind) {
    switch (kind) {
        case ControlKind::CommandButton:
            return "command_button";
        case ControlKind::ToggleButton:
            return "toggle_button";
        case ControlKind::CheckBox:
            return "check_box";
        case ControlKind::Ring:
            return "ring";
        case ControlKind::Led:
            return "led";
        case ControlKind::Numeric:
            return "numeric";
        case ControlKind::String:
            return "string";
        case ControlKind::TextBox:
            return "text_box";
        case ControlKind::TextMessage:
            return "text_message";
        case ControlKind::Decoration:
            return "decoration";
        case ControlKind::Timer:
            return "timer";
    }
    return "";
}

}  // namespace veld::rte
