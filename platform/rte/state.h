#pragma once
// The run-time's state for the whole run: the callback registry, the loaded panels with their
// live controls, the timers' schedule and the loop's flags. One thread uses it.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/rte/dispatch.h"
#include "platform/rte/model.h"
#include "platform/rte/rte.h"
#include "platform/rte/view.h"

namespace veld::rte {

/// Largest text a text box keeps; older text is dropped from the front, whole lines first.
inline constexpr std::size_t kMaxTextBoxLength = 1 << 20;
/// A text box past its bound drops this much more than it must: the lines after that go in
/// without a drop, and a drop costs the window more than the line added.
inline constexpr std::size_t kTextBoxDropSlack = kMaxTextBoxLength / 16;

struct Control {
    const ControlDef* def = nullptr;  ///< definition, owned by the panel
    int id = 0;                       ///< place in the panel's list plus one
    CtrlCallbackPtr callback = nullptr;
    void* callback_data = nullptr;
    std::int64_t int_value = 0;  ///< int controls; unsigned numerics as 0..2^32-1
    std::string text_value;      ///< text controls (a text box's from text_head on)
    /// A text box's text starts here in text_value. What its bound pushed out before this is
    /// cut off the string in one go now and then, not a line at a time: a line added to a
    /// full log would otherwise move the whole of it.
    std::size_t text_head = 0;
    std::string last_appended;  ///< the text box's latest addition, for the view
    std::string last_dropped;   ///< what that addition pushed out at the front, for the view
    int replaced_line = -1;     ///< the text box's line that last_appended replaced, for the view
    std::string label;
    std::string tooltip;
    Rect rect;
    bool visible = true;
    bool dimmed = false;
    int text_bgcolor = VAL_WHITE;
    // Timers.
    bool timer_enabled = false;
    Duration interval{};
    Duration next_tick{};
};

struct MenuEntry {
    int id = 0;
    std::string constant;  ///< "MENU_FILE", "MENU_FILE_Exit"
    std::string text;
    MenuCallbackPtr callback = nullptr;
    bool is_menu = false;  ///< a menu (with items or a command on the bar) or an item
    bool has_items = false;
};

struct MenuBar {
    int handle = 0;
    std::string constant;
    std::vector<MenuEntry> entries;  ///< menus and items in order of their identifiers
};

struct Panel {
    int handle = 0;
    PanelDef def;  ///< the panel's own copy of its definition
    std::string title;
    Rect rect;
    bool visible = false;
    std::vector<Control> controls;  ///< index = id - 2
    std::unique_ptr<MenuBar> menu_bar;
    int close_control = 0;  ///< control committed by the close box, or 0

    Control* control(int id) {
        const int index = id - 2;
        if (index < 0 || index >= static_cast<int>(controls.size()))
            return nullptr;
        return &controls[static_cast<std::size_t>(index)];
    }
};

/// Input that arrived while the program was busy, to run once it is idle.
struct HeldInput {
    InputTag tag;               ///< what it asks for
    std::function<void()> run;  ///< what it does
};

struct State {
    bool initialised = false;
    View* view = nullptr;
    Duration start{};  ///< clock time of InitCVIRTE
    std::map<int, std::unique_ptr<Panel>> panels;
    int next_panel_handle = 101;  ///< handles never meet resource numbers
    int next_menu_bar_handle = 1;
    int callback_depth = 0;  ///< > 0 while a callback runs
    int modal_depth = 0;     ///< > 0 during a popup or a Delay
    bool in_run = false;     ///< inside RunUserInterface
    bool quit_requested = false;
    int quit_code = 0;
    bool timers_suspended = false;
    std::deque<HeldInput> deferred;  ///< input that arrived while busy, oldest first
};

State& state();
/// The registry, kept apart from State so that it survives CloseCVIRTE.
std::map<std::string, CallbackEntry>& callback_registry();

Panel* find_panel(int handle);
/// @return the control or nullptr; @p status receives UIEBadPanelHandle/UIEBadControlId.
Control* find_control(int panel, int control, int* status, Panel** owner = nullptr);

/// @return the text a view shows for the control's value ("PRBS15" for a ring, "FFFFFFFF"
/// for an eight-digit hexadecimal numeric, "1" for a lit LED, the text of a text control).
std::string value_text(const Control& c);

/// True while a callback, a popup or a Delay is under way: no other callback may start.
bool busy();

}  // namespace veld::rte
