#pragma once
// The operator's input as the views deliver it. Each call checks its target at once (a
// negative UIE* code when it cannot be addressed) and then acts when no callback runs: input
// that arrives during a callback, a popup or a Delay is handled after it.
//
// Event sequences, as the run-time reports them to control callbacks:
//  - commit (a shortcut key, Enter, a click's release on a button): EVENT_COMMIT;
//  - choose a ring item, toggle a check box or toggle button, enter a string: the value
//    changes, then EVENT_VAL_CHANGED (only if it changed) and EVENT_COMMIT;
//  - any other event (clicks, right clicks, wheel, keys, focus): delivered as it is, the value
//    untouched. The wheel in particular never turns a ring.

#include <string>
#include <string_view>

namespace veld::rte {

/// The control cannot take the operator's input: an indicator, dimmed, hidden, or of a kind
/// that does not take this input.
inline constexpr int UIEControlNotOperable = -10;

[[nodiscard]] int input_commit(int panel, int control);
[[nodiscard]] int input_choose(int panel, int control, int value);
[[nodiscard]] int input_toggle(int panel, int control);
[[nodiscard]] int input_text(int panel, int control, std::string text);
[[nodiscard]] int input_event(int panel, int control, int event, int data1, int data2);
/// A shortcut key ("F1".."F12", "Escape") pressed on @p panel: commits the command button that
/// carries it, wherever the button lies. @return 1 when a button took the key, 0 when none did.
[[nodiscard]] int input_key(int panel, std::string_view key);
/// A menu item, or a command on the bar itself, of @p panel's menu bar.
[[nodiscard]] int input_menu(int panel, int item);
/// The window's close box: commits the panel's close control; nothing when it has none.
[[nodiscard]] int input_close_box(int panel);

}  // namespace veld::rte
