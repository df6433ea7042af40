// Timer controls: each ticks on the grid of its interval from load; ticks missed while the
// program was busy collapse into one.
#include <algorithm>
#include <vector>

#include "platform/rte/dispatch.h"
#include "platform/rte/rte.h"
#include "platform/rte/state.h"

namespace veld::rte {
namespace {

bool ticking(const Control& c) {
    return c.def->kind == ControlKind::Timer && c.timer_enabled && c.callback != nullptr &&
           c.interval > Duration::zero();
}

/// The first tick on the timer's grid that lies after @p now.
Duration next_after(const Control& c, Duration now) {
    if (c.next_tick > now)
        return c.next_tick;
    const auto missed = (now - c.next_tick) / c.interval;
    return c.next_tick + (missed + 1) * c.interval;
}

}  // namespace

Duration next_timer_due() {
    const State& s = state();
    Duration due = Duration::max();
    if (s.timers_suspended)
        return due;
    for (const auto& [handle, panel] : s.panels)
        for (const Control& c : panel->controls)
            if (ticking(c))
                due = std::min(due, c.next_tick);
    return due;
}

void fire_due_timers() {
    State& s = state();
    if (busy() || s.timers_suspended || s.quit_requested)
        return;
    const Duration now = clock().now();
    struct Due {
        Duration at;
        int panel;
        int control;
    };
    std::vector<Due> due;
    for (const auto& [handle, panel] : s.panels)
        for (const Control& c : panel->controls)
            if (ticking(c) && c.next_tick <= now)
                due.push_back({c.next_tick, handle, c.id});
    std::stable_sort(due.begin(), due.end(),
                     [](const Due& a, const Due& b) { return a.at < b.at; });
    for (const Due& d : due) {
        if (s.timers_suspended || s.quit_requested)
            return;
        Control* c = find_control(d.panel, d.control, nullptr);
        if (c == nullptr || !ticking(*c))
            continue;
        c->next_tick = next_after(*c, clock().now());
        static_cast<void>(invoke_control(d.panel, d.control, EVENT_TIMER_TICK, 0,
                                         0));  // a timer's result means nothing
    }
}

}  // namespace veld::rte
