#pragma once
// The headless view: the run-time without windows, for scenario tests that run the whole
// program (its `main` included) in the test process on virtual time.
//
//   veld::VirtualClock clock;
//   veld::rte::headless::use(clock);              // before InitCVIRTE
//   headless::at(1.0, [] { headless::press_key(mainPanel, "F9"); });
//   headless::at(5.0, [] { headless::close_box(mainPanel); });
//   int status = program_main(argc, argv);        // RunUserInterface runs the schedule
//
// RunUserInterface's loop moves the virtual clock from one event to the next: scheduled
// actions (the operator's input) and timer ticks, in time order, actions first at equal
// times. Actions run only between callbacks; those scheduled with input_at also arrive while
// a callback that runs long asks for the input that waits (ProcessPendingInput). Input given
// while a callback, a popup or a Delay runs is handled after it. Delay advances the virtual clock,
// so timer ticks and actions that fall inside it come late (a late tick is coalesced). A run that
// goes past the time limit, or that waits with nothing left to happen, is stopped loudly.
//
// Panels are addressed by handle and controls by identifier, as the program does. Input
// calls return UIENoError (or 1/0 for keys), or a negative code when the target cannot take
// the input: UIEBadPanelHandle, UIEBadControlId, UIEControlNotOperable, kPanelNotShown,
// kPanelNotActive, kOutOfSight.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/rte/input.h"
#include "platform/rte/view.h"

namespace veld::rte::headless {

inline constexpr int kPanelNotShown = -11;   ///< input to a hidden panel
inline constexpr int kPanelNotActive = -12;  ///< a key to a panel that is not the active window
inline constexpr int kOutOfSight = -13;      ///< a click on a control outside the visible area
/// What RunUserInterface returns when the time limit stopped it.
inline constexpr int kStoppedByLimit = -99;

/// The headless view object; InitCVIRTE uses it unless another view was chosen.
View& view();

/// Starts a scenario: installs @p clock as veld::clock(), selects this view, and clears the
/// schedule, the popup record, the hooks and the limit (back to 3600 s).
void use(VirtualClock& clock);

/// Schedules @p action at @p seconds on the virtual clock (absolute).
void at(double seconds, std::function<void()> action);
/// Schedules the operator's input (or a look at the windows) at @p seconds: like at(), and it
/// also arrives while a callback runs long, when that callback takes in the input that waits
/// (ProcessPendingInput); input it gives is then held back until the callback has ended.
void input_at(double seconds, std::function<void()> action);
/// Schedules @p action @p seconds after the clock's present time.
void after(double seconds, std::function<void()> action);

// --- The operator's input ---------------------------------------------------------------------
/// Commits a control as its shortcut key or Enter does: EVENT_COMMIT. Works outside the visible
/// area (that is how the main panel's Close button is reached).
int commit(int panel, int control);
/// A left click: EVENT_LEFT_CLICK, EVENT_LEFT_CLICK_UP, then what the click does to the control
/// (a button commits; a check box or toggle button toggles). The panel becomes active.
int click(int panel, int control);
/// A key (for example "F1") on @p panel, which must be the active window. @return 1 when a
/// button's shortcut took it, 0 when no button did.
int press_key(int panel, const char* key);
/// Chooses the ring item with @p value: the value changes, EVENT_VAL_CHANGED, EVENT_COMMIT.
int choose(int panel, int control, int value);
/// Toggles a check box or toggle button: EVENT_VAL_CHANGED, EVENT_COMMIT.
int toggle(int panel, int control);
/// Types @p text into a string control and presses Enter.
int type_text(int panel, int control, const char* text);
/// Turns the mouse wheel over a control by @p steps: EVENT_MOUSE_WHEEL_SCROLL; no value changes.
int wheel(int panel, int control, int steps);
/// EVENT_RIGHT_CLICK then EVENT_RIGHT_CLICK_UP; no value changes.
int right_click(int panel, int control);
/// Delivers any event code to a control, its value untouched.
int event(int panel, int control, int eventCode, int data1 = 0, int data2 = 0);
/// A menu item, or a command on the bar itself, of @p panel's menu bar (e.g. MENUBAR_MENU_HELP).
int pick_menu(int panel, int item);
/// The window's close box.
int close_box(int panel);
/// The operator clicks on a window's frame: it becomes the active window.
int activate(int panel);

// --- What the operator sees ------------------------------------------------------------------
/// @return the active window's panel handle, 0 when no panel is shown.
int active_panel();
bool panel_visible(int panel);
/// @return the control's value as shown ("PRBS15", "FFFFFFFF", a text box's whole text).
std::string value_text(int panel, int control);

struct Popup {
    std::string title;
    std::string text;
    double time = 0.0;  ///< virtual seconds when it appeared
};
/// Every popup since use(), in order.
const std::vector<Popup>& popups();
/// Called for each popup as it appears; returns how many seconds the operator takes to dismiss
/// it (0: at once). Without a hook every popup is dismissed at once.
void on_popup(std::function<double(const Popup&)> hook);

/// Callbacks run since the process started.
std::uint64_t callbacks_run();

/// RunUserInterface stops loudly when the virtual clock would pass @p seconds.
void set_time_limit(double seconds);
/// Called after the loud message when the limit stops a run; without one the process aborts.
/// When it returns, RunUserInterface returns kStoppedByLimit.
void on_time_limit(std::function<void()> handler);
/// Pins TimeStr to @p hours:minutes:seconds at virtual time 0.
void set_time_of_day(int hours, int minutes, int seconds);

}  // namespace veld::rte::headless
