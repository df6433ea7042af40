/*
 * Turns resource text into a checked Resource. parse_resource parses the TOML, then walks it with
 * Fields, a reader bound to one table and to a location string that prefixes every error.
 * parse_panel calls parse_control for each control, and parse_menu_bar reads menus and their
 * items. check_references then tests names and numbers across the whole file. Every check fails by
 * throwing Malformed through fail; parse_resource catches it, along with TOML syntax errors, and
 * writes to out only when all checks pass.
 */
#include "platform/rte/resource.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <sstream>

#include "platform/files/read_file.h"
#include "platform/rte/rte.h"
#include "platform/toml/bounded_parse.h"

namespace veld::rte {
namespace {

/// Largest resource file accepted; "main.uir" is a few kilobytes.
constexpr std::size_t kMaxFileSize = 1 << 20;

// Carries the one-line reason out of any depth of parsing; it is caught only in parse_resource.
struct Malformed {
    std::string reason;
};

// Messages read as location, colon, problem, such as "panel P control 3 C: value is out of range",
// where P and C are the constants.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw Malformed{where + ": " + what};
}

// Accepts a letter or underscore followed by letters, digits or underscores, at most
// kMaxNameLength characters. Characters are cast to unsigned char because the <cctype> functions
// are undefined for negative values.
bool is_identifier(std::string_view s) {
    if (s.empty() || s.size() > kMaxNameLength)
        return false;
    if (!(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_'))
        return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

/// Reads the keys of one table, refusing keys it was not asked about.
class Fields {
  public:
    // Holds a reference to t, which must outlive the Fields. Parse functions build a second Fields
    // on the same table once the constant is known, so later messages name the item.
    Fields(const toml::table& t, std::string where) : t_(t), where_(std::move(where)) {}

    // Called before any other key is read, so a misspelt key fails as unknown rather than being
    // passed over for a fallback. The key is cut to kMaxNameLength characters in the message.
    void allow_only(std::initializer_list<std::string_view> keys) const {
        for (const auto& [k, v] : t_) {
            static_cast<void>(v);  // only the key matters here
            if (std::find(keys.begin(), keys.end(), k.str()) == keys.end())
                fail(where_,
                     "unknown key \"" + std::string(k.str().substr(0, kMaxNameLength)) + "\"");
        }
    }
    bool has(std::string_view key) const { return t_.contains(key); }

    // An absent key gives fallback. A present one must be a string no longer than kMaxTextLength
    // and free of NUL bytes.
    std::string text(std::string_view key, const std::string& fallback = {}) const {
        const toml::node* n = t_.get(key);
        if (n == nullptr)
            return fallback;
        const auto* s = n->as_string();
        if (s == nullptr)
            fail(where_, std::string(key) + " must be text");
        const std::string& v = s->get();
        if (v.size() > kMaxTextLength)
            fail(where_, std::string(key) + " is too long");
        if (v.find('\0') != std::string::npos)
            fail(where_, std::string(key) + " holds a NUL");
        return v;
    }
    // An absent optional name gives empty text, which callers read as no name; a present one must
    // pass is_identifier.
    std::string name(std::string_view key, bool required) const {
        if (!has(key)) {
            if (required)
                fail(where_, std::string(key) + " is missing");
            return {};
        }
        std::string v = text(key);
        if (!is_identifier(v))
            fail(where_, std::string(key) + " is not a name");
        return v;
    }
    // lo and hi are inclusive. The fallback is returned unchecked when the key is absent and not
    // required.
    std::int64_t integer(std::string_view key, std::int64_t lo, std::int64_t hi,
                         std::int64_t fallback, bool required = false) const {
        const toml::node* n = t_.get(key);
        if (n == nullptr) {
            if (required)
                fail(where_, std::string(key) + " is missing");
            return fallback;
        }
        const auto* i = n->as_integer();
        if (i == nullptr)
            fail(where_, std::string(key) + " must be an integer");
        const std::int64_t v = i->get();
        if (v < lo || v > hi)
            fail(where_, std::string(key) + " is out of range");
        return v;
    }
    // Always required, and accepts an integer as well as a float. The bound check is written
    // negated so that a NaN, for which both comparisons are false, is refused.
    double number(std::string_view key, double lo, double hi) const {
        const toml::node* n = t_.get(key);
        if (n == nullptr)
            fail(where_, std::string(key) + " is missing");
        double v = 0.0;
        if (const auto* f = n->as_floating_point()) {
            v = f->get();
        } else if (const auto* i = n->as_integer()) {
            v = static_cast<double>(i->get());
        } else {
            fail(where_, std::string(key) + " must be a number");
        }
        if (!(v >= lo && v <= hi))
            fail(where_, std::string(key) + " is out of range");
        return v;
    }
    bool boolean(std::string_view key, bool fallback) const {
        const toml::node* n = t_.get(key);
        if (n == nullptr)
            return fallback;
        const auto* b = n->as_boolean();
        if (b == nullptr)
            fail(where_, std::string(key) + " must be true or false");
        return b->get();
    }
    /// [top, left] or [top, left, width, height].
    Rect rect(std::string_view key, bool need_size) const {
        // Two elements are allowed only when need_size is false, and they fill top and left only,
        // so width and height keep Rect's defaults. Top and left may go down to -kMaxCoordinate;
        // width and height range from 0 to kMaxCoordinate.
        Rect r;
        const toml::node* n = t_.get(key);
        if (n == nullptr)
            fail(where_, std::string(key) + " is missing");
        const auto* a = n->as_array();
        if (a == nullptr || (a->size() != 4 && (need_size || a->size() != 2)))
            fail(where_, std::string(key) + " must be [top, left, width, height]");
        int* parts[] = {&r.top, &r.left, &r.width, &r.height};
        for (std::size_t i = 0; i < a->size(); ++i) {
            const auto* v = a->get(i)->as_integer();
            if (v == nullptr)
                fail(where_, std::string(key) + " must hold integers");
            const std::int64_t x = v->get();
            const std::int64_t lo = i < 2 ? -kMaxCoordinate : 0;
            if (x < lo || x > kMaxCoordinate)
                fail(where_, std::string(key) + " is out of range");
            *parts[i] = static_cast<int>(x);
        }
        return r;
    }
    // An absent key gives nullptr, which callers treat as an empty list. Because the array holds
    // only tables, callers may take as_table() of each element.
    const toml::array* tables(std::string_view key, std::size_t max) const {
        const toml::node* n = t_.get(key);
        if (n == nullptr)
            return nullptr;
        const auto* a = n->as_array();
        if (a == nullptr || !a->is_array_of_tables())
            fail(where_, std::string(key) + " must be a list of tables");
        if (a->size() > max)
            fail(where_, std::string(key) + " has too many entries");
        return a;
    }
    const std::string& where() const { return where_; }

  private:
    const toml::table& t_;
    std::string where_;
};

ControlKind parse_kind(const Fields& f) {
    static const ControlKind kinds[] = {
        ControlKind::CommandButton, ControlKind::ToggleButton, ControlKind::CheckBox,
        ControlKind::Ring,          ControlKind::Led,          ControlKind::Numeric,
        ControlKind::String,        ControlKind::TextBox,      ControlKind::TextMessage,
        ControlKind::Decoration,    ControlKind::Timer,
    };
    // Compared with kind_name of each listed kind, so only the eleven kinds above can be parsed.
    const std::string k = f.text("kind");
    for (ControlKind c : kinds)
        if (k == kind_name(c))
            return c;
    fail(f.where(), "unknown kind \"" + k + "\"");
}

LabelPlace parse_label_side(const Fields& f) {
    const std::string s = f.text("label_side", "none");
    if (s == "none")
        return LabelPlace::None;
    if (s == "left")
        return LabelPlace::Left;
    if (s == "above")
        return LabelPlace::Above;
    if (s == "right")
        return LabelPlace::Right;
    fail(f.where(), "label_side must be none, left, above or right");
}

std::string parse_font(const Fields& f, const std::string& fallback) {
    // A control's fallback is its panel's font, so a control without a font key inherits it.
    std::string font = f.text("font", fallback);
    if (font != "NIDialog" && font != "NIEditor")
        fail(f.where(), "font must be NIDialog or NIEditor");
    return font;
}

std::string parse_shortcut(const Fields& f) {
    const std::string s = f.text("shortcut");
    // Escape: the key that closes a dialog-like panel.
    if (s.empty() || s == "Escape")
        return s;
    // Accepts F followed by one or two digits, with no leading zero, for a value from 1 to 12. F12
    // gives n 12 and passes, F13 fails the range, F01 gives n 1 but fails on s[1], and any
    // non-digit pins n at -1.
    if (s.size() >= 2 && s.size() <= 3 && s[0] == 'F') {
        int n = 0;
        for (std::size_t i = 1; i < s.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(s[i])))
                n = -1;
            if (n >= 0)
                n = n * 10 + (s[i] - '0');
        }
        if (n >= 1 && n <= 12 && s[1] != '0')
            return s;
    }
    fail(f.where(), "shortcut must be F1 to F12 or Escape");
}

// Reads value according to the kind's value_type. An absent value gives 0 or empty text, and a
// kind that holds no value must not have one.
void parse_value(const Fields& f, ControlDef& c) {
    switch (value_type(c.kind)) {
        case ValueType::Int:
            c.int_value = f.integer("value", INT32_MIN, INT32_MAX, 0);
            break;
        case ValueType::Unsigned:
            c.int_value = f.integer("value", 0, UINT32_MAX, 0);
            break;
        case ValueType::Text:
            c.text_value = f.text("value");
            break;
        case ValueType::None:
            if (f.has("value"))
                fail(f.where(), "this kind holds no value");
            break;
    }
}

// The items list is read before the kind check, so a malformed list fails even on a control that
// is not a ring. The function relies on parse_value having run: the ring's value must equal an
// item value, so a ring without a value key needs an item of value 0.
void parse_items(const Fields& f, ControlDef& c) {
    const toml::array* items = f.tables("items", kMaxRingItems);
    if (c.kind != ControlKind::Ring) {
        if (items != nullptr)
            fail(f.where(), "only rings have items");
        return;
    }
    if (items == nullptr || items->empty())
        fail(f.where(), "a ring needs items");
    for (std::size_t i = 0; i < items->size(); ++i) {
        Fields it(*items->get(i)->as_table(), f.where() + " item " + std::to_string(i));
        it.allow_only({"text", "value"});
        RingItem item{it.text("text"),
                      static_cast<int>(it.integer("value", INT32_MIN, INT32_MAX, 0, true))};
        // Values must be distinct within the ring; texts may repeat.
        for (const RingItem& seen : c.items)
            if (seen.value == item.value)
                fail(it.where(), "two items share a value");
        c.items.push_back(std::move(item));
    }
    const bool found = std::any_of(c.items.begin(), c.items.end(),
                                   [&](const RingItem& it) { return it.value == c.int_value; });
    if (!found)
        fail(f.where(), "the ring's value is none of its items");
}

ControlDef parse_control(const toml::table& t, const std::string& where,
                         const std::string& panel_font) {
    Fields f(t, where);
    f.allow_only({"constant", "kind", "operable", "text", "label", "label_side", "label_at",
                  "tooltip", "callback", "font", "shortcut", "place", "items", "value", "format",
                  "interval", "enabled", "on_color", "off_color"});
    ControlDef c;
    // The constant is read with the position-only Fields; every later check uses named, whose
    // messages carry the constant as well.
    c.constant = f.name("constant", true);
    Fields named(t, where + " " + c.constant);
    c.kind = parse_kind(named);
    // Indicator kinds default to not operable and all other kinds to operable, unless operable is
    // given.
    const bool indicator_kind = c.kind == ControlKind::Led || c.kind == ControlKind::TextMessage ||
                                c.kind == ControlKind::Decoration || c.kind == ControlKind::Timer;
    c.operable = named.boolean("operable", !indicator_kind);
    c.text = named.text("text");
    c.label = named.text("label");
    c.label_place = parse_label_side(named);
    if (named.has("label_at"))
        c.label_rect = named.rect("label_at", false);
    c.tooltip = named.text("tooltip");
    c.callback = named.name("callback", false);
    c.font = parse_font(named, panel_font);
    c.shortcut = parse_shortcut(named);
    if (!c.shortcut.empty() && c.kind != ControlKind::CommandButton)
        fail(named.where(), "only command buttons have shortcut keys");
    // A timer takes an interval in seconds between 0.001 and 86400 instead of a place. Every other
    // kind needs a place, with or without a size.
    if (c.kind == ControlKind::Timer) {
        if (named.has("place"))
            fail(named.where(), "a timer is not drawn");
        c.interval = named.number("interval", 0.001, 86400.0);
        c.enabled = named.boolean("enabled", true);
    } else {
        if (named.has("interval") || named.has("enabled"))
            fail(named.where(), "only timers have an interval");
        c.rect = named.rect("place", false);
    }
    parse_value(named, c);
    parse_items(named, c);
    // hex8 is taken only for a numeric. On any other kind it falls to the else branch and fails,
    // like any text other than decimal.
    const std::string format = named.text("format", "decimal");
    if (format == "hex8" && c.kind == ControlKind::Numeric) {
        c.format = NumericFormat::Hex8;
    } else if (format != "decimal") {
        fail(named.where(), "format must be decimal, or hex8 for a numeric");
    }
    // Absent colours keep ControlDef's initial values; given ones must lie within 0 to 0xFFFFFF.
    c.on_color = static_cast<int>(named.integer("on_color", 0, 0xFFFFFF, c.on_color));
    c.off_color = static_cast<int>(named.integer("off_color", 0, 0xFFFFFF, c.off_color));
    return c;
}

PanelDef parse_panel(const toml::table& t, std::size_t index) {
    // Messages use the list position until the constant is read; named takes over from then on.
    Fields f(t, "panel " + std::to_string(index));
    f.allow_only({"constant", "resource", "title", "place", "background", "font", "menu_bar",
                  "close_control", "control"});
    PanelDef p;
    p.constant = f.name("constant", true);
    Fields named(t, "panel " + p.constant);
    p.resource = static_cast<int>(named.integer("resource", 1, 1000000, 0, true));
    p.title = named.text("title");
    p.rect = named.rect("place", true);
    p.background = static_cast<int>(named.integer("background", 0, 0xFFFFFF, p.background));
    p.font = parse_font(named, "NIDialog");
    p.menu_bar = named.name("menu_bar", false);
    p.close_control = named.name("close_control", false);
    std::set<std::string> seen;
    if (const toml::array* controls = named.tables("control", kMaxControls)) {
        for (std::size_t i = 0; i < controls->size(); ++i) {
            // The location numbers control i as i + 2, the numbering control identifiers use. The
            // panel's font is each control's default.
            ControlDef c =
                parse_control(*controls->get(i)->as_table(),
                              named.where() + " control " + std::to_string(i + 2), p.font);
            // Duplicate constants within a panel fail. The set also serves to check close_control
            // once all controls are read.
            if (!seen.insert(c.constant).second)
                fail(named.where(), "control " + c.constant + " is defined twice");
            p.controls.push_back(std::move(c));
        }
    }
    if (!p.close_control.empty() && seen.count(p.close_control) == 0)
        fail(named.where(), "close_control names no control of the panel");
    return p;
}

MenuBarDef parse_menu_bar(const toml::table& t, std::size_t index) {
    Fields f(t, "menu_bar " + std::to_string(index));
    f.allow_only({"constant", "resource", "menu"});
    MenuBarDef bar;
    bar.constant = f.name("constant", true);
    Fields named(t, "menu_bar " + bar.constant);
    bar.resource = static_cast<int>(named.integer("resource", 1, 1000000, 0, true));
    std::set<std::string> seen;
    std::size_t entries = 0;
    // Menu constants must be unique within a bar and item constants within a menu; the same item
    // constant may recur in other menus.
    if (const toml::array* menus = named.tables("menu", kMaxMenuEntries)) {
        for (std::size_t i = 0; i < menus->size(); ++i) {
            Fields m(*menus->get(i)->as_table(), named.where() + " menu " + std::to_string(i));
            m.allow_only({"constant", "text", "callback", "item"});
            MenuDef menu{m.name("constant", true), m.text("text"), m.name("callback", false), {}};
            if (!seen.insert(menu.constant).second)
                fail(m.where(), "menu defined twice");
            if (const toml::array* items = m.tables("item", kMaxMenuEntries)) {
                // A menu with items cannot carry its own callback.
                if (!menu.callback.empty())
                    fail(m.where(), "a menu with items takes no callback");
                std::set<std::string> item_names;
                for (std::size_t j = 0; j < items->size(); ++j) {
                    Fields it(*items->get(j)->as_table(), m.where() + " item " + std::to_string(j));
                    it.allow_only({"constant", "text", "callback"});
                    MenuItemDef item{it.name("constant", true), it.text("text"),
                                     it.name("callback", false)};
                    if (!item_names.insert(item.constant).second)
                        fail(it.where(), "item defined twice");
                    menu.items.push_back(std::move(item));
                }
            }
            // Each menu and each of its items count towards one cap for the whole bar: three menus
            // of four items make 15 entries, checked against kMaxMenuEntries after each menu.
            entries += 1 + menu.items.size();
            if (entries > kMaxMenuEntries)
                fail(named.where(), "too many menu entries");
            bar.menus.push_back(std::move(menu));
        }
    }
    return bar;
}

// Runs only after every panel and bar is read, since a panel may name a bar listed after it. Panel
// and bar constants share one set of names. Resource numbers need only be unique among panels and,
// separately, among bars.
void check_references(const Resource& res) {
    std::set<std::string> names;
    std::set<int> numbers;
    for (const PanelDef& p : res.panels) {
        if (!names.insert(p.constant).second)
            fail("panel " + p.constant, "defined twice");
        if (!numbers.insert(p.resource).second)
            fail("panel " + p.constant, "resource number used twice");
    }
    std::set<int> bar_numbers;
    for (const MenuBarDef& b : res.menu_bars) {
        if (!names.insert(b.constant).second)
            fail("menu_bar " + b.constant, "name used twice");
        if (!bar_numbers.insert(b.resource).second)
            fail("menu_bar " + b.constant, "resource number used twice");
    }
    for (const PanelDef& p : res.panels)
        if (!p.menu_bar.empty() && find_menu_bar_def(res, p.menu_bar) == nullptr)
            fail("panel " + p.constant, "menu_bar names no menu bar");
}

}  // namespace

int parse_resource(std::string_view text, Resource& out, std::string* error) {
    try {
        // The size is checked before parsing, so an oversized text is refused without being
        // parsed.
        if (text.size() > kMaxFileSize)
            throw Malformed{"file too large"};
        const toml::table root = toml_input::parse(text, "main.uir");
        Fields top(root, "file");
        top.allow_only({"panel", "menu_bar"});
        Resource res;
        if (const toml::array* panels = top.tables("panel", kMaxPanels))
            for (std::size_t i = 0; i < panels->size(); ++i)
                res.panels.push_back(parse_panel(*panels->get(i)->as_table(), i));
        // Menu bars are capped by kMaxPanels as well.
        if (const toml::array* bars = top.tables("menu_bar", kMaxPanels))
            for (std::size_t i = 0; i < bars->size(); ++i)
                res.menu_bars.push_back(parse_menu_bar(*bars->get(i)->as_table(), i));
        check_references(res);
        // out is assigned only here, so on any failure it keeps what it held.
        out = std::move(res);
        return UIENoError;
    } catch (const toml::parse_error& e) {
        if (error != nullptr) {
            std::ostringstream s;
            // A TOML syntax error is reported with the line where it begins.
            s << "line " << e.source().begin.line << ": " << e.description();
            *error = s.str();
        }
    } catch (const Malformed& m) {
        if (error != nullptr)
            *error = m.reason;
    }
    return UIEBadResource;
}

int read_resource_file(const std::string& path, Resource& out, std::string* error) {
    const files::ReadResult file =
        files::read_regular_file(path.c_str(), kMaxFileSize, files::Overflow::Refuse);
    if (file.status != files::ReadStatus::Ok) {
        if (error != nullptr)
            *error = path + " " + files::describe_failure(file, kMaxFileSize);
        // Only a missing file maps to UIEFileNotFound; any other read failure, including a file
        // over kMaxFileSize, counts as a bad resource.
        return file.status == files::ReadStatus::Missing ? UIEFileNotFound : UIEBadResource;
    }
    std::string why;
    const int parsed = parse_resource(file.text, out, &why);
    // A parse failure's reason is prefixed with the path, and out is left as it was.
    if (parsed != UIENoError && error != nullptr)
        *error = path + ": " + why;
    return parsed;
}

// Returns the first panel with that number, as a pointer into res.panels that stays valid while
// that vector is unchanged.
const PanelDef* find_panel_def(const Resource& res, int resource) {
    for (const PanelDef& p : res.panels)
        if (p.resource == resource)
            return &p;
    return nullptr;
}

const MenuBarDef* find_menu_bar_def(const Resource& res, std::string_view constant) {
    for (const MenuBarDef& b : res.menu_bars)
        if (b.constant == constant)
            return &b;
    return nullptr;
}

int menu_entry_id(const MenuBarDef& bar, std::size_t menu, int item) {
    // Each earlier menu takes one identifier for itself and one per item. With menus of 2, 0 and 3
    // items, menu 0 is 2 and its items are 3 and 4; menu 1 is 5; menu 2 is 6 and its first item 7.
    int id = 2;
    for (std::size_t m = 0; m < bar.menus.size() && m < menu; ++m)
        id += 1 + static_cast<int>(bar.menus[m].items.size());
    // Any negative item gives the menu's own identifier; neither menu nor item is checked against
    // the bar's sizes.
    return id + (item < 0 ? 0 : item + 1);
}

}  // namespace veld::rte
