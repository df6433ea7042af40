// Running callbacks one at a time, and holding back what arrives while one runs.
#include "platform/rte/dispatch.h"

#include <algorithm>

#include "platform/rte/rte.h"
#include "platform/rte/state.h"

namespace veld::rte {
namespace {

// Counts every callback started through CallbackScope since the process began; nothing here resets
// it.
std::uint64_t g_callbacks_run = 0;

/// Marks a callback as running; when the outermost one ends, the view gets the chance to run
/// held-back input and to re-arm its timer wake-up.
class CallbackScope {
  public:
    CallbackScope() {
        // callback_depth counts nesting: a callback that runs another raises it to 2.
        ++state().callback_depth;
        ++g_callbacks_run;
    }
    ~CallbackScope() {
        State& s = state();
        // Only the outermost callback's end, outside any modal state and with a view set, wakes
        // the view.
        if (--s.callback_depth == 0 && s.modal_depth == 0 && s.view != nullptr)
            s.view->wake();
    }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;
};

}  // namespace

int invoke_control(int panel, int control, int event, int data1, int data2) {
    Control* c = find_control(panel, control, nullptr);
    if (c == nullptr || c->callback == nullptr)
        return 0;
    // The callback and its data are taken from the control before the call, so the call does not
    // read the control again.
    const CtrlCallbackPtr cb = c->callback;
    void* const data = c->callback_data;
    CallbackScope scope;
    return cb(panel, control, event, data, data1, data2);
}

void invoke_menu(int panel, int item) {
    Panel* p = find_panel(panel);
    if (p == nullptr || !p->menu_bar)
        return;
    // The first entry with the item's id and a callback runs; it gets the bar's handle and the
    // panel.
    for (const MenuEntry& e : p->menu_bar->entries) {
        if (e.id != item || e.callback == nullptr)
            continue;
        const MenuCallbackPtr cb = e.callback;
        const int bar = p->menu_bar->handle;
        CallbackScope scope;
        cb(bar, item, nullptr, panel);
        return;
    }
}

void invoke_plain(void (*fn)()) {
    if (fn == nullptr)
        return;
    CallbackScope scope;
    fn();
}

void when_idle(std::function<void()> fn, InputTag tag) {
    if (!busy()) {
        fn();
        return;
    }
    // Held input queues in arrival order with its tag.
    state().deferred.push_back(HeldInput{tag, std::move(fn)});
}

void run_deferred() {
    State& s = state();
    // Busy and quit are checked again before each piece, since a piece can start a callback or ask
    // to quit; it is popped before it runs, so it runs once even when it queues more.
    while (!busy() && !s.quit_requested && !s.deferred.empty()) {
        std::function<void()> fn = std::move(s.deferred.front().run);
        s.deferred.pop_front();
        fn();
    }
}

bool has_deferred() {
    return !state().deferred.empty();
}

int held_input(InputTag tag, bool withdraw) {
    auto matches = [&tag](const HeldInput& h) {
        return h.tag.kind == tag.kind && h.tag.panel == tag.panel && h.tag.id == tag.id;
    };
    auto& held = state().deferred;
    // Counted before erasing, so with withdraw the result is how many were dropped.
    const auto count = std::count_if(held.begin(), held.end(), matches);
    if (withdraw)
        std::erase_if(held, matches);
    return static_cast<int>(count);
}

std::uint64_t callbacks_run() {
    return g_callbacks_run;
}

}  // namespace veld::rte

int CallCtrlCallback(int panel, int control, int event, int eventData1, int eventData2,
                     int* callbackResult) {
    int status = UIENoError;
    // A missing control gives its status; a control without a callback gives UIENoError with
    // result 0.
    if (veld::rte::find_control(panel, control, &status) == nullptr)
        return status;
    const int result = veld::rte::invoke_control(panel, control, event, eventData1, eventData2);
    if (callbackResult != nullptr)
        *callbackResult = result;
    return UIENoError;
}
