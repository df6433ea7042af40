#pragma once
// What a resource file defines: panels with their controls in order, and menu bars. The
// loader fills these from "main.uir"; the run-time copies a panel's definition into a live
// panel at LoadPanel and keeps the values there.

#include <cstdint>
#include <string>
#include <vector>

namespace veld::rte {

/// Limits of the resource file; anything larger is refused as malformed.
inline constexpr std::size_t kMaxTextLength = 512;
inline constexpr std::size_t kMaxNameLength = 64;
inline constexpr std::size_t kMaxControls = 200;
inline constexpr std::size_t kMaxPanels = 50;
inline constexpr std::size_t kMaxRingItems = 64;
inline constexpr std::size_t kMaxMenuEntries = 64;
inline constexpr int kMaxCoordinate = 10000;

enum class ControlKind {
    CommandButton,
    ToggleButton,
    CheckBox,
    Ring,
    Led,
    Numeric,
    String,
    TextBox,
    TextMessage,
    Decoration,
    Timer,
};

/// How a numeric shows its value.
enum class NumericFormat {
    Decimal,
    Hex8,  ///< eight hexadecimal digits with leading zeros
};

/// Where a control's label sits relative to the control.
enum class LabelPlace { None, Left, Above, Right };

enum class ValueType { None, Int, Unsigned, Text };

struct Rect {
    int top = 0;
    int left = 0;
    int width = 0;
    int height = 0;
};

struct RingItem {
    std::string text;
    int value = 0;
};

struct ControlDef {
    std::string constant;  ///< name in the generated header, without the panel prefix
    ControlKind kind = ControlKind::Decoration;
    bool operable = true;  ///< false: an indicator the operator cannot change
    std::string text;      ///< button, text message and toggle text
    std::string label;     ///< label text ("" for none)
    LabelPlace label_place = LabelPlace::None;
    Rect label_rect;  ///< label geometry (width/height 0 when it follows the text)
    std::string tooltip;
    std::string callback;  ///< callback name ("" for none)
    std::string font;      ///< "NIDialog" or "NIEditor"
    std::string shortcut;  ///< "F1".."F12", "Escape" or ""
    Rect rect;
    std::vector<RingItem> items;  ///< ring items in order
    std::int64_t int_value = 0;   ///< default of int and unsigned controls
    std::string text_value;       ///< default of string and text box controls
    NumericFormat format = NumericFormat::Decimal;
    double interval = 0.0;     ///< timers: seconds between ticks
    bool enabled = true;       ///< timers: ticking from load
    int on_color = 0x00C000;   ///< LEDs
    int off_color = 0x404040;  ///< LEDs
};

struct PanelDef {
    std::string constant;
    int resource = 0;
    std::string title;
    Rect rect;  ///< client area on the screen
    int background = 0xF0F0F0;
    std::string font;
    std::string menu_bar;       ///< constant of the menu bar loaded with it, or ""
    std::string close_control;  ///< constant of the control its close box commits, or ""
    std::vector<ControlDef> controls;
};

struct MenuItemDef {
    std::string constant;
    std::string text;
    std::string callback;
};

struct MenuDef {
    std::string constant;
    std::string text;
    std::string callback;  ///< set for a command on the bar itself (no items)
    std::vector<MenuItemDef> items;
};

struct MenuBarDef {
    std::string constant;
    int resource = 0;
    std::vector<MenuDef> menus;
};

struct Resource {
    std::vector<PanelDef> panels;
    std::vector<MenuBarDef> menu_bars;
};

/// @return the value type that SetCtrlVal/GetCtrlVal use for @p kind.
ValueType value_type(ControlKind kind);
/// @return the resource's spelling of @p kind ("command_button", ...).
const char* kind_name(ControlKind kind);

}  // namespace veld::rte
