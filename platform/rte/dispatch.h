#pragma once
// Running the program's callbacks: one at a time, counted, with input that arrives while one
// runs held back until it has ended.

#include <cstdint>
#include <functional>

#include "platform/clock/clock.h"

namespace veld::rte {

/// Runs the callback of @p control (if it has one) with @p event. @return its result, or 0.
int invoke_control(int panel, int control, int event, int data1, int data2);
/// Runs the callback of menu entry @p item of the menu bar of @p panel, if it has one.
void invoke_menu(int panel, int item);
/// Runs @p fn as a callback of the run-time's own (a quit signal's handler).
void invoke_plain(void (*fn)());

/// What a piece of held-back input asks for, so that long work can look at it before it runs.
enum class InputKind { Other, Commit, MenuPick, QuitSignal };
struct InputTag {
    InputKind kind = InputKind::Other;
    int panel = 0;  ///< the panel of a commit or a menu pick
    int id = 0;     ///< the control committed or the menu item picked
};

/// Runs @p fn now when no callback, popup or Delay is under way, otherwise after it.
void when_idle(std::function<void()> fn, InputTag tag = {});
/// Runs what was held back; the views' loops call it whenever they are idle.
void run_deferred();
/// True while held-back input waits.
bool has_deferred();
/// @return how many pieces of held-back input match @p tag (kind, panel and id); with
/// @p withdraw they are dropped and will not run.
int held_input(InputTag tag, bool withdraw);

/// Callbacks run since the process started (control, menu, timer and signal callbacks).
std::uint64_t callbacks_run();

/// @return clock time of the earliest timer tick due, or Duration::max() when none can come.
Duration next_timer_due();
/// Runs each timer that is due once (a late tick is coalesced); only when not busy and not
/// suspended.
void fire_due_timers();

}  // namespace veld::rte
