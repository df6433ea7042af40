// Loading, showing, moving and discarding panels.
#include <cstring>

#include "platform/rte/dispatch.h"
#include "platform/rte/load_failure.h"
#include "platform/rte/locate.h"
#include "platform/rte/resource.h"
#include "platform/rte/rte.h"
#include "platform/rte/state.h"

namespace veld::rte {
namespace {

// Holds the reason for the most recent failed load; it is written only through load_failed and
// read through last_load_failure.
std::string g_load_failure;

/// Records why a load failed. @return @p status, for the caller to hand on.
int load_failed(int status, std::string why) {
    g_load_failure = std::move(why);
    return status;
}

/// @return the registered entry for @p name, or nullptr.
const CallbackEntry* lookup(const std::string& name) {
    // Reads the registry that RegisterCallbacks fills, so callbacks must be registered before
    // LoadPanel names them.
    const auto& reg = callback_registry();
    const auto it = reg.find(name);
    return it == reg.end() ? nullptr : &it->second;
}

int bind_controls(Panel& p, std::string& missing) {
    p.controls.reserve(p.def.controls.size());
    // Ids follow definition order starting at 2: the first control is 2 and the third is 4.
    // input_close_box relies on 0 never being an id.
    int id = 2;
    for (const ControlDef& d : p.def.controls) {
        Control c;
        // def points into p.def.controls, the panel's own copy of the definition. That copy must
        // stay unchanged for as long as the controls live; the Panel is held through a unique_ptr,
        // so it does not move.
        c.def = &d;
        c.id = id++;
        if (!d.callback.empty()) {
            const CallbackEntry* e = lookup(d.callback);
            // A name registered only for menus, with a null control function, fails the same way
            // as an unknown name. missing names the control and the callback, and LoadPanel adds
            // the file and the panel.
            if (e == nullptr || e->control == nullptr) {
                missing = "control " + d.constant + " names callback " + d.callback;
                return UIEUnknownCallback;
            }
            c.callback = e->control;
        }
        c.int_value = d.int_value;
        c.text_value = d.text_value;
        c.label = d.label;
        c.tooltip = d.tooltip;
        c.rect = d.rect;
        if (d.kind == ControlKind::Timer) {
            c.timer_enabled = d.enabled;
            c.interval = seconds_to_duration(d.interval);
            // The first tick is due one interval after load, whether or not the timer starts
            // enabled.
            c.next_tick = clock().now() + c.interval;
        }
        p.controls.push_back(std::move(c));
    }
    // The close box's control is found by constant only after every id exists. With no match,
    // p.close_control keeps the value the Panel already had.
    for (Control& c : p.controls)
        if (c.def->constant == p.def.close_control)
            p.close_control = c.id;
    return UIENoError;
}

int bind_menu_bar(Panel& p, const Resource& res, std::string& missing) {
    if (p.def.menu_bar.empty())
        return UIENoError;
    // A menu bar that is named but not in the resource fails the whole load with UIEBadResource.
    const MenuBarDef* def = find_menu_bar_def(res, p.def.menu_bar);
    if (def == nullptr)
        return UIEBadResource;
    auto bar = std::make_unique<MenuBar>();
    bar->constant = def->constant;
    for (std::size_t m = 0; m < def->menus.size(); ++m) {
        const MenuDef& md = def->menus[m];
        // The menu itself becomes an entry with item index -1 and a flag saying whether it has
        // items; input_menu refuses to run a menu that has items.
        MenuEntry menu{menu_entry_id(*def, m, -1), md.constant, md.text, nullptr, true,
                       !md.items.empty()};
        if (!md.callback.empty()) {
            const CallbackEntry* e = lookup(md.callback);
            if (e == nullptr || e->menu == nullptr) {
                missing = "menu " + md.constant + " names callback " + md.callback;
                return UIEUnknownCallback;
            }
            menu.callback = e->menu;
        }
        bar->entries.push_back(menu);
        for (std::size_t i = 0; i < md.items.size(); ++i) {
            const MenuItemDef& id = md.items[i];
            // Item names join the menu and item constants, so menu FILE with item QUIT becomes
            // "FILE_QUIT". Each menu's items follow it in entries.
            MenuEntry item{menu_entry_id(*def, m, static_cast<int>(i)),
                           md.constant + "_" + id.constant,
                           id.text,
                           nullptr,
                           false,
                           false};
            if (!id.callback.empty()) {
                const CallbackEntry* e = lookup(id.callback);
                if (e == nullptr || e->menu == nullptr) {
                    missing = "menu item " + md.constant + "_" + id.constant + " names callback " +
                              id.callback;
                    return UIEUnknownCallback;
                }
                item.callback = e->menu;
            }
            bar->entries.push_back(item);
        }
    }
    // The bar is attached only after every callback has resolved, so a failed bind leaves the
    // panel with no bar.
    p.menu_bar = std::move(bar);
    return UIENoError;
}

}  // namespace

const std::string& last_load_failure() {
    return g_load_failure;
}

}  // namespace veld::rte

using veld::rte::find_panel;
using veld::rte::Panel;
using veld::rte::PanelChange;
using veld::rte::state;

int LoadPanel(int parent, const char* fileName, int resourceId) {
    using veld::rte::load_failed;
    veld::rte::State& s = state();
    if (!s.initialised)
        return load_failed(UIENotInitialized, "the run-time is not initialised");
    // A parent of 0 means a top-level panel.
    if (parent != 0)  // only top-level panels are used
        return load_failed(UIEBadPanelHandle, "a panel inside a panel is not supported");
    const std::string name =
        fileName == nullptr ? std::string{} : std::string(fileName, strnlen(fileName, 4097));
    if (name.empty())
        return load_failed(UIEFileNotFound, "no resource file named");
    const std::string path = veld::rte::resource_path(name);
    if (path.empty())
        return load_failed(UIEFileNotFound, name + ": the program's own folder is unknown");
    veld::rte::Resource res;
    std::string why;
    const int read = veld::rte::read_resource_file(path, res, &why);
    if (read != UIENoError)
        return load_failed(read, why);
    const veld::rte::PanelDef* def = veld::rte::find_panel_def(res, resourceId);
    if (def == nullptr)
        return load_failed(UIEBadResource,
                           path + ": no panel with resource number " + std::to_string(resourceId));
    auto panel = std::make_unique<Panel>();
    // res is local and goes away at return, so the panel keeps its own copy of the definition for
    // its controls to point into.
    panel->def = *def;
    panel->title = def->title;
    panel->rect = def->rect;
    const std::string where = path + ": panel " + def->constant + ": ";
    const int bound = veld::rte::bind_controls(*panel, why);
    if (bound != UIENoError)
        return load_failed(bound, where + why + ", which the program does not have");
    const int menus = veld::rte::bind_menu_bar(*panel, res, why);
    if (menus != UIENoError)
        return load_failed(menus, where + why + ", which the program does not have");
    // Handles are taken only after binding succeeds, so a failed load uses up no handle.
    panel->handle = s.next_panel_handle++;
    if (panel->menu_bar)
        panel->menu_bar->handle = s.next_menu_bar_handle++;
    // The reference is taken before the unique_ptr moves into the map; moving the pointer leaves
    // the Panel at the same address.
    Panel& p = *panel;
    s.panels.emplace(p.handle, std::move(panel));
    // The view hears of the panel only once find_panel can reach it by handle.
    s.view->panel_changed(p, PanelChange::Loaded);
    return p.handle;
}

int DisplayPanel(int panel) {
    Panel* p = find_panel(panel);
    if (p == nullptr)
        return UIEBadPanelHandle;
    p->visible = true;
    state().view->panel_changed(*p, PanelChange::Shown);
    return UIENoError;
}

int HidePanel(int panel) {
    Panel* p = find_panel(panel);
    if (p == nullptr)
        return UIEBadPanelHandle;
    p->visible = false;
    state().view->panel_changed(*p, PanelChange::Hidden);
    return UIENoError;
}

int DiscardPanel(int panel) {
    Panel* p = find_panel(panel);
    if (p == nullptr)
        return UIEBadPanelHandle;
    // The view is told while the panel still exists; the erase then destroys it.
    state().view->panel_changed(*p, PanelChange::Discarding);
    state().panels.erase(panel);
    return UIENoError;
}

int SetPanelPos(int panel, int top, int left) {
    Panel* p = find_panel(panel);
    if (p == nullptr)
        return UIEBadPanelHandle;
    // The bounds are inclusive: a top of -10000 passes, while 10001 returns UIEValueOutOfRange and
    // leaves both the position and the view unchanged.
    if (top < -veld::rte::kMaxCoordinate || top > veld::rte::kMaxCoordinate ||
        left < -veld::rte::kMaxCoordinate || left > veld::rte::kMaxCoordinate)
        return UIEValueOutOfRange;
    p->rect.top = top;
    p->rect.left = left;
    state().view->panel_changed(*p, PanelChange::Moved);
    return UIENoError;
}

int GetPanelPos(int panel, int* top, int* left) {
    Panel* p = find_panel(panel);
    if (p == nullptr)
        return UIEBadPanelHandle;
    // Either out-pointer may be null, in which case that value is skipped.
    if (top != nullptr)
        *top = p->rect.top;
    if (left != nullptr)
        *left = p->rect.left;
    return UIENoError;
}

int GetPanelMenuBar(int panel) {
    Panel* p = find_panel(panel);
    // Returns 0, not an error code, for an unknown panel and for a panel with no menu bar alike.
    if (p == nullptr || !p->menu_bar)
        return 0;
    return p->menu_bar->handle;
}
