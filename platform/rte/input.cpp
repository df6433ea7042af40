/*
 * Turns the operator's input into work queued with when_idle. Each entry point checks its target
 * at once and returns a status. The queued step checks again when it runs, since panels and
 * controls can change in between. Commit, choose, toggle and text go through operable, which also
 * refuses indicators, dimmed controls and hidden controls. Value input goes through
 * change_and_commit, which stores the value, tells the view and raises the events. Commits and
 * menu picks are queued with a key of the same shape that HeldCommit and HeldMenuPick look up.
 */
#include "platform/rte/input.h"

#include "platform/rte/dispatch.h"
#include "platform/rte/rte.h"
#include "platform/rte/state.h"

namespace veld::rte {
namespace {

/// @return UIENoError when the operator can act on the control, else why not.
int operable(int panel, int control, Control** out = nullptr) {
    // find_control fills status with UIEBadPanelHandle or UIEBadControlId when it returns null, so
    // a missing target is reported before any operability check.
    int status = UIENoError;
    Control* c = find_control(panel, control, &status);
    if (c == nullptr)
        return status;
    if (!c->def->operable || c->dimmed || !c->visible)
        return UIEControlNotOperable;
    if (out != nullptr)
        *out = c;
    return UIENoError;
}

/// Stores @p value and reports the change then the commit, as a click on the control does.
void change_and_commit(int panel, int control, const std::function<bool(Control&)>& apply) {
    int status = UIENoError;
    Panel* p = nullptr;
    Control* c = find_control(panel, control, &status, &p);
    if (c == nullptr)
        return;
    // apply's result decides only whether EVENT_VAL_CHANGED is raised; EVENT_COMMIT follows either
    // way as long as the control still exists.
    const bool changed = apply(*c);
    if (changed) {
        state().view->control_changed(*p, *c, ControlChange::Value);
        static_cast<void>(invoke_control(panel, control, EVENT_VAL_CHANGED, 0, 0));
    }
    // The value-changed callback may have discarded the panel.
    if (find_control(panel, control, nullptr) != nullptr)
        static_cast<void>(invoke_control(panel, control, EVENT_COMMIT, 0, 0));
}

}  // namespace

int input_commit(int panel, int control) {
    const int status = operable(panel, control);
    if (status != UIENoError)
        return status;
    when_idle(
        [=] {
            // Between queuing and running, the control may have been dimmed, hidden or discarded;
            // in that case the commit is dropped and no status reaches anyone.
            if (operable(panel, control) == UIENoError)
                static_cast<void>(invoke_control(panel, control, EVENT_COMMIT, 0, 0));
        },
        {InputKind::Commit, panel, control});
    return UIENoError;
}

int input_choose(int panel, int control, int value) {
    Control* c = nullptr;
    const int status = operable(panel, control, &c);
    if (status != UIENoError)
        return status;
    if (c->def->kind != ControlKind::Ring)
        return UIEControlNotOperable;
    bool known = false;
    // There is no early exit: known ends true if any item matches. For example, with items valued
    // 0, 1 and 2, a value of 5 returns UIEValueOutOfRange and nothing is queued.
    for (const RingItem& it : c->def->items)
        known = known || it.value == value;
    if (!known)
        return UIEValueOutOfRange;
    when_idle([=] {
        if (operable(panel, control) != UIENoError)
            return;
        change_and_commit(panel, control, [=](Control& ctl) {
            const bool changed = ctl.int_value != value;
            ctl.int_value = value;
            return changed;
        });
    });
    return UIENoError;
}

int input_toggle(int panel, int control) {
    Control* c = nullptr;
    const int status = operable(panel, control, &c);
    if (status != UIENoError)
        return status;
    if (c->def->kind != ControlKind::CheckBox && c->def->kind != ControlKind::ToggleButton)
        return UIEControlNotOperable;
    when_idle([=] {
        if (operable(panel, control) != UIENoError)
            return;
        change_and_commit(panel, control, [](Control& ctl) {
            // A toggle always counts as a change, so EVENT_VAL_CHANGED always comes before the
            // commit.
            ctl.int_value = ctl.int_value != 0 ? 0 : 1;
            return true;
        });
    });
    return UIENoError;
}

int input_text(int panel, int control, std::string text) {
    Control* c = nullptr;
    const int status = operable(panel, control, &c);
    if (status != UIENoError)
        return status;
    if (c->def->kind != ControlKind::String)
        return UIEControlNotOperable;
    // Over-long text is cut rather than refused: 600 characters become the first kMaxTextLength
    // (512), with no error.
    if (text.size() > kMaxTextLength)
        text.resize(kMaxTextLength);
    when_idle([=] {
        if (operable(panel, control) != UIENoError)
            return;
        // The [&] captures the copy of text held by the outer lambda; apply runs inside
        // change_and_commit while that copy is alive.
        change_and_commit(panel, control, [&](Control& ctl) {
            const bool changed = ctl.text_value != text;
            ctl.text_value = text;
            return changed;
        });
    });
    return UIENoError;
}

int input_event(int panel, int control, int event, int data1, int data2) {
    int status = UIENoError;
    Control* c = find_control(panel, control, &status);
    if (c == nullptr)
        return status;
    // Unlike operable, def->operable is not checked here, so indicators still receive clicks and
    // other events; only timers are excluded. When the step runs, only the control's existence is
    // checked again.
    if (c->dimmed || !c->visible || c->def->kind == ControlKind::Timer)
        return UIEControlNotOperable;
    when_idle([=] {
        if (find_control(panel, control, nullptr) != nullptr)
            static_cast<void>(invoke_control(panel, control, event, data1, data2));
    });
    return UIENoError;
}

int input_key(int panel, std::string_view key) {
    Panel* p = find_panel(panel);
    if (p == nullptr)
        return UIEBadPanelHandle;
    // Without this check, an empty key would match the first control that has no shortcut, since
    // that control's shortcut is "".
    if (key.empty())
        return 0;
    // The first control in definition order with a matching shortcut decides the result. If it
    // cannot be committed (dimmed or hidden), the result is 0, and later controls are not tried.
    for (const Control& c : p->controls) {
        if (c.def->shortcut != key)
            continue;
        const int status = input_commit(panel, c.id);
        return status == UIENoError ? 1 : 0;
    }
    return 0;
}

int input_menu(int panel, int item) {
    Panel* p = find_panel(panel);
    if (p == nullptr)
        return UIEBadPanelHandle;
    if (!p->menu_bar)
        return UIEBadControlId;
    for (const MenuEntry& e : p->menu_bar->entries) {
        if (e.id != item)
            continue;
        if (e.has_items)
            return UIEControlNotOperable;  // opening a menu runs nothing
        when_idle([=] { invoke_menu(panel, item); }, {InputKind::MenuPick, panel, item});
        return UIENoError;
    }
    return UIEBadControlId;
}

int input_close_box(int panel) {
    Panel* p = find_panel(panel);
    if (p == nullptr)
        return UIEBadPanelHandle;
    // A close_control of 0 means there is none; bind_controls numbers controls from 2, so 0 never
    // names a control.
    if (p->close_control == 0)
        return UIENoError;
    const int control = p->close_control;
    when_idle(
        [=] {
            // Only existence is checked when the step runs, not operable, so a control dimmed
            // after queuing is still committed.
            if (find_control(panel, control, nullptr) != nullptr)
                static_cast<void>(invoke_control(panel, control, EVENT_COMMIT, 0, 0));
        },
        {InputKind::Commit, panel, control});
    return UIENoError;
}

}  // namespace veld::rte
