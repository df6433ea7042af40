/*
 * Runs the program without windows, with a time-ordered schedule of actions and a clock standing
 * in for the operator and the event loop. use() installs the clock and this view and resets the
 * file's single Scenario, and at, after and input_at fill its schedule. HeadlessView::run runs
 * held input, then moves the clock to the earliest action or timer tick and runs it, and repeats
 * until quit is requested or stop_loudly ends the run. Meanwhile take_input lets input_at actions
 * in during a long callback. The input functions refuse hidden panels and pass the rest to the
 * run-time's input calls, while raise_panel and drop_panel keep a z-order whose last entry is the
 * active panel.
 */
#include "platform/rte/headless.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/rte/clock_of_day.h"
#include "platform/rte/dispatch.h"
#include "platform/rte/rte.h"
#include "platform/rte/signals.h"
#include "platform/rte/state.h"

namespace veld::rte::headless {
namespace {

// One hour of clock time.
constexpr double kDefaultLimit = 3600.0;

struct Scenario {
    struct Action {
        std::function<void()> run;
        bool reaches_busy = false;  ///< taken in by a callback that runs long (input_at)
    };
    // Keyed by due time; emplace puts an equal time after those already there, so same-time
    // actions run in the order given.
    std::multimap<Duration, Action> schedule;
    std::vector<Popup> popups;
    std::function<double(const Popup&)> popup_hook;
    std::function<void()> limit_handler;
    Duration limit = seconds_to_duration(kDefaultLimit);
    std::vector<int> z_order;  ///< shown panels, the active one last
};

Scenario& scenario() {
    static Scenario s;
    return s;
}

void raise_panel(int handle) {
    auto& z = scenario().z_order;
    z.erase(std::remove(z.begin(), z.end(), handle), z.end());
    // Removing first keeps each handle once; the last entry is the active panel.
    z.push_back(handle);
}

void drop_panel(int handle) {
    auto& z = scenario().z_order;
    z.erase(std::remove(z.begin(), z.end(), handle), z.end());
}

class HeadlessView final : public View {
  public:
    bool start(char* argv[]) override {
        static_cast<void>(argv);  // nothing to set up without windows
        scenario().z_order.clear();
        return true;
    }
    void stop() override { scenario().z_order.clear(); }

    void panel_changed(const Panel& panel, PanelChange change) override {
        switch (change) {
            // Shown panels become active; hidden or discarded ones leave the order, and other
            // changes do not touch it.
            case PanelChange::Shown:
                raise_panel(panel.handle);
                break;
            case PanelChange::Hidden:
            case PanelChange::Discarding:
                drop_panel(panel.handle);
                break;
            default:
                break;
        }
    }
    void control_changed(const Panel&, const Control&, ControlChange) override {}

    void run() override;
    /// Input held back during a callback runs as soon as the callback ends, in the loop or not.
    void wake() override {
        if (!busy())
            run_deferred();
    }

    void popup(const char* title, const char* message) override {
        Popup p{title, message, duration_to_seconds(clock().now())};
        // Each popup is recorded with the clock time it appeared, before the hook sees it.
        scenario().popups.push_back(p);
        double dismiss_after = 0.0;
        if (scenario().popup_hook)
            dismiss_after = scenario().popup_hook(p);
        // A quit signal that came while the box was up dismisses it at once, as the Qt
        // view does; its handler runs as soon as nothing else is under way.
        if (take_quit_signal()) {
            when_idle([] { deliver_quit_signal(); }, {InputKind::QuitSignal, 0, 0});
            return;
        }
        // The clock's sleep_for stands for the operator's reading time.
        if (dismiss_after > 0.0)
            clock().sleep_for(seconds_to_duration(dismiss_after));
    }
    void delay(Duration d) override { clock().sleep_for(d); }
    /// The input scheduled with input_at up to now arrives, and is held back by the busy
    /// program; what at() scheduled waits for the loop.
    void take_input() override {
        auto& schedule = scenario().schedule;
        // Entries due later end the scan, since the map is ordered by time.
        for (auto it = schedule.begin(); it != schedule.end() && it->first <= clock().now();) {
            if (!it->second.reaches_busy) {
                ++it;
                continue;
            }
            std::function<void()> fn = std::move(it->second.run);
            schedule.erase(it);
            fn();
            it = schedule.begin();  // the action may have scheduled more
        }
    }

  private:
    void stop_loudly(const char* why);
};

void HeadlessView::stop_loudly(const char* why) {
    std::fprintf(stderr, "headless run-time: %s at %.3f s; the scenario is stopped\n", why,
                 duration_to_seconds(clock().now()));
    // Without a limit handler the process aborts; with one, quit is requested with kStoppedByLimit
    // as the code, for either reason.
    if (!scenario().limit_handler)
        std::abort();
    scenario().limit_handler();
    State& s = state();
    s.quit_requested = true;
    s.quit_code = kStoppedByLimit;
}

void HeadlessView::run() {
    State& s = state();
    Scenario& sc = scenario();
    while (!s.quit_requested) {
        // Each turn first runs held input, then a pending quit signal, and only then the next
        // scheduled event.
        run_deferred();
        if (s.quit_requested)
            break;
        if (take_quit_signal()) {
            deliver_quit_signal();
            continue;
        }
        const Duration action = sc.schedule.empty() ? Duration::max() : sc.schedule.begin()->first;
        const Duration tick = next_timer_due();
        const Duration next = std::min(action, tick);
        // With no action and no timer left, the run could never end.
        if (next == Duration::max()) {
            stop_loudly("nothing is scheduled and no timer runs");
            break;
        }
        // The limit is inclusive: with 3600 s, an event at 3600 s runs and one at 3600.5 s stops
        // the run; max also catches a clock already past it.
        if (std::max(next, clock().now()) > sc.limit) {
            stop_loudly("the time limit is reached");
            break;
        }
        // A real clock sleeps until the event; a virtual clock jumps straight to it.
        if (!clock().is_virtual() && next > clock().now()) {
            clock().sleep_for(next - clock().now());
        } else if (auto* vc = dynamic_cast<VirtualClock*>(&clock())) {
            vc->advance_to(next);
        }
        // At equal times an action runs before a timer tick; only one action or one round of
        // timers runs per turn.
        if (action <= clock().now() && action <= tick) {
            auto it = sc.schedule.begin();
            std::function<void()> fn = std::move(it->second.run);
            sc.schedule.erase(it);
            fn();
        } else {
            fire_due_timers();
        }
    }
}

HeadlessView g_view;

/// Common checks of input aimed at a panel the operator must see.
int shown(int panel) {
    Panel* p = find_panel(panel);
    if (p == nullptr)
        return UIEBadPanelHandle;
    return p->visible ? UIENoError : kPanelNotShown;
}

}  // namespace

View& view() {
    return g_view;
}

void use(VirtualClock& clock) {
    install_clock(&clock);
    use_view(&g_view);
    // The fresh Scenario clears the schedule, popups, hooks and z-order and resets the limit to
    // kDefaultLimit; -1 returns TimeStr to the system's local time.
    scenario() = Scenario{};
    set_time_of_day_base(-1);
}

void at(double seconds, std::function<void()> action) {
    scenario().schedule.emplace(seconds_to_duration(seconds),
                                Scenario::Action{std::move(action), false});
}

void input_at(double seconds, std::function<void()> action) {
    scenario().schedule.emplace(seconds_to_duration(seconds),
                                Scenario::Action{std::move(action), true});
}

void after(double seconds, std::function<void()> action) {
    // Measured from the clock's time at the call: called at 2 s with 3, the action runs at 5 s.
    scenario().schedule.emplace(clock().now() + seconds_to_duration(seconds),
                                Scenario::Action{std::move(action), false});
}

int commit(int panel, int control) {
    // Unlike click, no control rectangle, dimmed or visible check is made here.
    const int s = shown(panel);
    return s != UIENoError ? s : input_commit(panel, control);
}

int click(int panel, int control) {
    const int s = shown(panel);
    if (s != UIENoError)
        return s;
    int status = UIENoError;
    Panel* p = nullptr;
    Control* c = find_control(panel, control, &status, &p);
    if (c == nullptr)
        return status;
    // A control is out of sight when its rectangle lies wholly outside the panel's: a top of 500
    // on a panel 400 high, or a rectangle ending at left 0.
    if (c->rect.top >= p->rect.height || c->rect.left >= p->rect.width ||
        c->rect.top + c->rect.height <= 0 || c->rect.left + c->rect.width <= 0)
        return kOutOfSight;
    if (c->def->kind == ControlKind::Timer || c->dimmed || !c->visible)
        return UIEControlNotOperable;
    // The panel becomes active before any event, so callbacks see it in front.
    raise_panel(panel);
    static_cast<void>(input_event(panel, control, EVENT_LEFT_CLICK, 0, 0));  // checked above
    static_cast<void>(input_event(panel, control, EVENT_LEFT_CLICK_UP, 0, 0));
    // After the click events, only buttons, check boxes and toggle buttons act, and only when
    // their definition is operable; otherwise the click still succeeds.
    switch (c->def->kind) {
        case ControlKind::CommandButton:
            return c->def->operable ? input_commit(panel, control) : UIENoError;
        case ControlKind::CheckBox:
        case ControlKind::ToggleButton:
            return c->def->operable ? input_toggle(panel, control) : UIENoError;
        default:
            return UIENoError;
    }
}

int press_key(int panel, const char* key) {
    const int s = shown(panel);
    if (s != UIENoError)
        return s;
    // Keys go only to the active window; a null key returns 0, as when no button takes it.
    if (active_panel() != panel)
        return kPanelNotActive;
    if (key == nullptr)
        return 0;
    // A key name is read up to 16 bytes.
    return input_key(panel, std::string_view(key, strnlen(key, 16)));
}

int choose(int panel, int control, int value) {
    const int s = shown(panel);
    return s != UIENoError ? s : input_choose(panel, control, value);
}

int toggle(int panel, int control) {
    const int s = shown(panel);
    return s != UIENoError ? s : input_toggle(panel, control);
}

int type_text(int panel, int control, const char* text) {
    const int s = shown(panel);
    if (s != UIENoError)
        return s;
    // Text is read up to 4096 bytes; null types nothing.
    return input_text(panel, control,
                      text == nullptr ? std::string{} : std::string(text, strnlen(text, 4096)));
}

int wheel(int panel, int control, int steps) {
    const int s = shown(panel);
    return s != UIENoError ? s : input_event(panel, control, EVENT_MOUSE_WHEEL_SCROLL, steps, 0);
}

int right_click(int panel, int control) {
    const int s = shown(panel);
    if (s != UIENoError)
        return s;
    // The release is sent only when the press succeeded.
    const int first = input_event(panel, control, EVENT_RIGHT_CLICK, 0, 0);
    if (first != UIENoError)
        return first;
    return input_event(panel, control, EVENT_RIGHT_CLICK_UP, 0, 0);
}

int event(int panel, int control, int eventCode, int data1, int data2) {
    const int s = shown(panel);
    return s != UIENoError ? s : input_event(panel, control, eventCode, data1, data2);
}

int pick_menu(int panel, int item) {
    const int s = shown(panel);
    if (s != UIENoError)
        return s;
    // A menu pick makes its panel active, like click.
    raise_panel(panel);
    return input_menu(panel, item);
}

int close_box(int panel) {
    const int s = shown(panel);
    return s != UIENoError ? s : input_close_box(panel);
}

int activate(int panel) {
    const int s = shown(panel);
    // Only a shown panel is raised; the status says why not.
    if (s == UIENoError)
        raise_panel(panel);
    return s;
}

int active_panel() {
    const auto& z = scenario().z_order;
    return z.empty() ? 0 : z.back();
}

bool panel_visible(int panel) {
    const Panel* p = find_panel(panel);
    return p != nullptr && p->visible;
}

std::string value_text(int panel, int control) {
    const Control* c = find_control(panel, control, nullptr);
    // An unknown control gives an empty string, as an empty value would.
    return c == nullptr ? std::string{} : veld::rte::value_text(*c);
}

const std::vector<Popup>& popups() {
    return scenario().popups;
}

void on_popup(std::function<double(const Popup&)> hook) {
    scenario().popup_hook = std::move(hook);
}

std::uint64_t callbacks_run() {
    return veld::rte::callbacks_run();
}

void set_time_limit(double seconds) {
    scenario().limit = seconds_to_duration(seconds);
}

void on_time_limit(std::function<void()> handler) {
    scenario().limit_handler = std::move(handler);
}

void set_time_of_day(int hours, int minutes, int seconds) {
    // Seconds after midnight, wrapped to a day: 8:30:15 gives 30615, and 24:00:00 gives 0.
    set_time_of_day_base(((hours * 60 + minutes) * 60 + seconds) % 86400);
}

}  // namespace veld::rte::headless
