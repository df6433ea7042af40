#include "platform/rte/win32/control_windows.h"

#include <commctrl.h>

#include <algorithm>
#include <unordered_map>

#include "platform/files/wide_text.h"
#include "platform/rte/dispatch.h"
#include "platform/rte/input.h"
#include "platform/rte/win32/owner_drawn.h"

namespace veld::rte::win32 {
namespace {

/// The windows of the controls, for the lookup every message to a control makes. Kept by the
/// view itself: a window property would do on Windows, but under Wine each read of one is a
/// call to its server, and a control's window gets many messages a second.
std::unordered_map<HWND, ControlWindow*>& control_windows() {
    static std::unordered_map<HWND, ControlWindow*> known;
    return known;
}

void keep_control(HWND hwnd, ControlWindow* w) {
    control_windows()[hwnd] = w;
}

void forget_window(HWND hwnd) {
    control_windows().erase(hwnd);
}

/// Gap between a control and a label placed beside it, in resource pixels.
constexpr int kLabelGap = 4;
/// Margin left and right of a readout's text, in resource pixels.
constexpr int kReadoutMargin = 1;
/// What a drop-down list's selection field leaves around the item (its frame), in pixels.
constexpr int kComboFrame = 6;
/// The drop-down list's height per item, in resource pixels.
constexpr int kComboItemPixels = 16;

struct WindowKind {
    const wchar_t* window_class;
    DWORD style;
    DWORD ex_style;
};

WindowKind kind_of(const ControlDef& d) {
    switch (d.kind) {
        case ControlKind::CommandButton:
            return {WC_BUTTONW, BS_PUSHBUTTON, 0};
        case ControlKind::ToggleButton:
            return {WC_BUTTONW, BS_CHECKBOX | BS_PUSHLIKE, 0};
        case ControlKind::CheckBox:
            return {WC_BUTTONW, BS_CHECKBOX, 0};
        case ControlKind::Ring:
            return {WC_COMBOBOXW, CBS_DROPDOWNLIST | WS_VSCROLL, 0};
        case ControlKind::Led:
            return {WC_STATICW, SS_OWNERDRAW | SS_NOTIFY, 0};
        case ControlKind::Numeric:
            return {WC_EDITW,
                    static_cast<DWORD>(ES_RIGHT | ES_AUTOHSCROLL | (d.operable ? 0 : ES_READONLY)),
                    WS_EX_CLIENTEDGE};
        case ControlKind::String:
            return {WC_EDITW,
                    static_cast<DWORD>(ES_LEFT | ES_AUTOHSCROLL | (d.operable ? 0 : ES_READONLY)),
                    WS_EX_CLIENTEDGE};
        case ControlKind::TextBox:
            // No ES_AUTOHSCROLL: lines wrap at the box's width, a word longer than the width
            // (a hexadecimal dump) at any character.
            // The scroll bar is a window of its own: see log_box.h.
            return {WC_EDITW, ES_LEFT | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                    WS_EX_CLIENTEDGE};
        case ControlKind::TextMessage:
            return {WC_STATICW, SS_OWNERDRAW | SS_NOTIFY, 0};  // drawn as measured
        case ControlKind::Decoration:
            // Drawn by the panel: a frame of the system's own does not paint its inside.
            return {WC_STATICW, SS_OWNERDRAW, 0};
        case ControlKind::Timer:
            break;
    }
    return {nullptr, 0, 0};
}

bool takes_focus(ControlKind k) {
    switch (k) {
        case ControlKind::CommandButton:
        case ControlKind::ToggleButton:
        case ControlKind::CheckBox:
        case ControlKind::Ring:
        case ControlKind::Numeric:
        case ControlKind::String:
        case ControlKind::TextBox:
            return true;
        default:
            return false;
    }
}

bool has_text_background(ControlKind k) {
    return k == ControlKind::Numeric || k == ControlKind::String || k == ControlKind::TextBox;
}

std::wstring wide(const std::string& s) {
    return veld::files::widen(s);
}

void set_font(HWND hwnd, HFONT font) {
    if (hwnd != nullptr)
        static_cast<void>(SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE));
}

void move(HWND hwnd, const RECT& r) {
    // A window of ours: the move cannot fail.
    static_cast<void>(SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                   SWP_NOZORDER | SWP_NOACTIVATE));
}

/// Sets @p tool's tooltip in @p tip (none for an empty text).
void set_tooltip(HWND tip, HWND owner, HWND tool, const std::string& text) {
    if (tip == nullptr || tool == nullptr)
        return;
    TTTOOLINFOW ti{};
    // The size every comctl32 since version 4.7 takes, with or without visual styles.
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    // Not TTF_SUBCLASS: the view's loop relays the mouse's messages instead. A subclass of the
    // tooltip's own keeps its data in a window property, which every message to the control
    // would then read (under Wine, a call to its server each time).
    ti.uFlags = TTF_IDISHWND;
    ti.hwnd = owner;
    ti.uId = reinterpret_cast<UINT_PTR>(tool);
    static_cast<void>(SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
    if (text.empty())
        return;
    std::wstring w = wide(text);
    ti.lpszText = w.data();
    static_cast<void>(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
}

/// Readouts (numerics and indicator strings) show every character: where the font runs wider
/// than the box, the text gets smaller rather than cut (the handle's eight digits, the serial
/// number in its narrow box).
void fit_readout(ControlWindow& w, const Control& c, const Layout& layout) {
    RECT client{};
    if (!GetClientRect(w.hwnd, &client))
        return;
    const int margin = scale(kReadoutMargin, layout.dpi);
    const int room = client.right - 2 * margin - scale(kTextSlack, layout.dpi);
    const std::wstring text = wide(value_text(c));
    const int largest = scale(kResourceFontPixels, layout.dpi);
    const int smallest = scale(kSmallestFontPixels, layout.dpi);
    int px = largest;
    for (; px > smallest; --px) {
        if (measure_text(layout.fonts->get(c.def->font, px), text).cx <= room)
            break;
    }
    if (px != w.font_pixels) {
        w.font_pixels = px;
        set_font(w.hwnd, layout.fonts->get(c.def->font, px));
        w.margins_set = false;
    }
    // A font change sets the edit's margins from the font again: the box's few pixels go to
    // the text instead.
    if (!w.margins_set) {
        static_cast<void>(SendMessageW(w.hwnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN,
                                       MAKELPARAM(margin, margin)));
        w.margins_set = true;
    }
}

bool is_readout(const ControlDef& d) {
    return d.kind == ControlKind::Numeric || (d.kind == ControlKind::String && !d.operable);
}

bool show_value(ControlWindow& w, const Control& c, ControlChange change, const Layout& layout) {
    switch (c.def->kind) {
        case ControlKind::ToggleButton:
        case ControlKind::CheckBox: {
            const int check = c.int_value != 0 ? BST_CHECKED : BST_UNCHECKED;
            if (w.shown_check == check)
                return false;
            w.shown_check = check;
            static_cast<void>(SendMessageW(w.hwnd, BM_SETCHECK, static_cast<WPARAM>(check), 0));
            return true;
        }
        case ControlKind::Ring: {
            const auto& items = c.def->items;
            const auto it = std::find_if(items.begin(), items.end(), [&c](const RingItem& i) {
                return i.value == c.int_value;
            });
            const LRESULT index = it == items.end() ? CB_ERR : it - items.begin();
            if (SendMessageW(w.hwnd, CB_GETCURSEL, 0, 0) == index)
                return false;
            // CB_ERR for no item: the selection is cleared.
            static_cast<void>(SendMessageW(w.hwnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0));
            return true;
        }
        case ControlKind::Led: {
            const bool lit = c.int_value != 0;
            if (lit == w.lit)
                return false;
            w.lit = lit;
            static_cast<void>(InvalidateRect(w.hwnd, nullptr, FALSE));  // ours: succeeds
            return true;
        }
        case ControlKind::Numeric:
        case ControlKind::String: {
            std::wstring shown = wide(value_text(c));
            if (is_readout(*c.def)) {
                if (w.text_known && w.shown_text == shown)
                    return false;
                static_cast<void>(SetWindowTextW(w.hwnd, shown.c_str()));  // ours: succeeds
                w.shown_text = std::move(shown);
                w.text_known = true;
                fit_readout(w, c, layout);
                return true;
            }
            // A box the operator types into: what it shows may be their typing.
            if (window_text(w.hwnd) == shown)
                return false;
            static_cast<void>(SetWindowTextW(w.hwnd, shown.c_str()));  // ours: succeeds
            return true;
        }
        case ControlKind::TextBox:
            if (w.log == nullptr)
                return false;
            if (change == ControlChange::Appended) {
                w.log->append(c.last_appended, c.last_dropped);
            } else if (change == ControlChange::LineReplaced) {
                w.log->replace_line(c.replaced_line, c.last_appended, c.last_dropped);
            } else {
                w.log->replace_all(value_text(c));
            }
            return true;
        case ControlKind::TextMessage: {
            std::wstring shown = wide(value_text(c));
            if (w.text_known && w.shown_text == shown)
                return false;
            // The panel window fits the text into its room once it is set.
            static_cast<void>(SetWindowTextW(w.hwnd, shown.c_str()));
            w.shown_text = std::move(shown);
            w.text_known = true;
            static_cast<void>(InvalidateRect(w.hwnd, nullptr, FALSE));  // drawn by the panel
            return true;
        }
        case ControlKind::CommandButton:
        case ControlKind::Decoration:
        case ControlKind::Timer:
            return false;
    }
    return false;
}

/// @return true when @p w's windows already show @p c's attributes at @p layout.
bool attributes_shown(const ControlWindow& w, const Control& c, const Layout& layout) {
    const ControlWindow::Shown& s = w.shown;
    return s.valid && s.rect.top == c.rect.top && s.rect.left == c.rect.left &&
           s.rect.width == c.rect.width && s.rect.height == c.rect.height && s.label == c.label &&
           s.tooltip == c.tooltip && s.visible == c.visible && s.dimmed == c.dimmed &&
           s.text_bgcolor == c.text_bgcolor && s.dpi == layout.dpi &&
           EqualRect(&s.area, &layout.visible) != FALSE;
}

bool show_attributes(ControlWindow& w, const Control& c, const Layout& layout) {
    if (attributes_shown(w, c, layout))
        return false;
    w.shown = ControlWindow::Shown{true,     c.rect,         c.label,    c.tooltip,     c.visible,
                                   c.dimmed, c.text_bgcolor, layout.dpi, layout.visible};
    place_control(w, c, layout);
    set_tooltip(layout.tooltip, layout.window, w.hwnd, c.tooltip);
    set_tooltip(layout.tooltip, layout.window, w.label, c.tooltip);
    static_cast<void>(EnableWindow(w.hwnd, c.dimmed ? FALSE : TRUE));  // the former state
    static_cast<void>(ShowWindow(w.hwnd, c.visible ? SW_SHOWNA : SW_HIDE));
    if (w.bar != nullptr) {
        static_cast<void>(EnableWindow(w.bar, c.dimmed ? FALSE : TRUE));
        static_cast<void>(ShowWindow(w.bar, c.visible ? SW_SHOWNA : SW_HIDE));
    }
    if (w.label != nullptr) {
        static_cast<void>(EnableWindow(w.label, c.dimmed ? FALSE : TRUE));
        static_cast<void>(ShowWindow(w.label, c.visible ? SW_SHOWNA : SW_HIDE));
    }
    if (has_text_background(c.def->kind)) {
        const COLORREF colour = colour_of(c.text_bgcolor);
        if (w.text_brush == nullptr || colour != w.text_colour) {
            HBRUSH brush = CreateSolidBrush(colour);
            if (brush != nullptr) {
                if (w.text_brush != nullptr)
                    static_cast<void>(DeleteObject(w.text_brush));  // no window holds it
                w.text_brush = brush;
                w.text_colour = colour;
            }
            static_cast<void>(InvalidateRect(w.hwnd, nullptr, TRUE));
        }
    }
    return true;
}

/// Turns mouse, wheel, key and focus messages on a control into the run-time's event codes.
/// The wheel and the right button are taken here, so that neither turns a ring nor opens a
/// menu; the log keeps its own menu (copy and save) and scrolls with the wheel.
LRESULT CALLBACK control_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    ControlWindow* w = control_of(hwnd);
    if (w == nullptr || w->hwnd != hwnd)
        return DefWindowProcW(hwnd, msg, wp, lp);
    const WNDPROC base = w->base_proc;
    const int panel = w->panel;
    const int id = w->id;
    const bool log = w->kind == ControlKind::TextBox;
    // A refused event (the control is dimmed or hidden) is simply not reported.
    const auto deliver = [panel, id](int event, int d1, int d2) {
        static_cast<void>(input_event(panel, id, event, d1, d2));
    };
    const auto at = [lp](int event, const auto& to) {
        to(event, static_cast<short>(HIWORD(lp)), static_cast<short>(LOWORD(lp)));
    };
    switch (msg) {
        case WM_LBUTTONDOWN:
            at(EVENT_LEFT_CLICK, deliver);
            break;
        case WM_LBUTTONUP:
            at(EVENT_LEFT_CLICK_UP, deliver);
            break;
        case WM_LBUTTONDBLCLK:
            at(EVENT_LEFT_DOUBLE_CLICK, deliver);
            break;
        case WM_RBUTTONDOWN:
            at(EVENT_RIGHT_CLICK, deliver);
            return 0;
        case WM_RBUTTONUP:
            at(EVENT_RIGHT_CLICK_UP, deliver);
            if (!log)
                return 0;
            break;  // the edit turns it into WM_CONTEXTMENU
        case WM_CONTEXTMENU:
            if (log) {
                const POINT where{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
                const HWND owner = GetAncestor(hwnd, GA_ROOT);
                // The menu and its dialogs run loops of their own: while a callback runs they
                // wait for its end rather than hold it up.
                when_idle([hwnd, owner, where] {
                    if (IsWindow(hwnd))
                        show_log_menu(hwnd, owner, where);
                });
            }
            return 0;
        case WM_MOUSEWHEEL:
            deliver(EVENT_MOUSE_WHEEL_SCROLL, GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA, 0);
            if (!log)
                return 0;
            break;
        case WM_KEYDOWN:
            deliver(EVENT_KEYPRESS, static_cast<int>(wp), 0);
            break;
        case WM_SETFOCUS:
            deliver(EVENT_GOT_FOCUS, 0, 0);
            break;
        case WM_KILLFOCUS:
            deliver(EVENT_LOST_FOCUS, 0, 0);
            break;
        case WM_NCDESTROY:
            static_cast<void>(
                SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(base)));
            forget_window(hwnd);
            break;
        default:
            break;
    }
    const LRESULT result = CallWindowProcW(base, hwnd, msg, wp, lp);
    // The operator may have scrolled the log (wheel, keys, a selection dragged past its edge,
    // whose scrolling runs on the edit's timer): its scroll bar follows.
    if (log && (msg == WM_MOUSEWHEEL || msg == WM_KEYDOWN || msg == WM_MOUSEMOVE ||
                msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_TIMER)) {
        if (ControlWindow* still = control_of(hwnd); still != nullptr && still->log != nullptr)
            still->log->sync_bar();
    }
    return result;
}

void subclass(ControlWindow& w) {
    w.base_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(w.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&control_proc)));
}

void choose(ControlWindow& w) {
    const LRESULT index = SendMessageW(w.hwnd, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR)
        return;
    const auto value =
        static_cast<int>(SendMessageW(w.hwnd, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
    if (input_choose(w.panel, w.id, value) == UIENoError)
        return;
    // Refused (the ring is dimmed or an indicator): the list shows the model's value again.
    int status = UIENoError;
    if (const Control* c = find_control(w.panel, w.id, &status)) {
        const auto& items = c->def->items;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].value == c->int_value)
                static_cast<void>(SendMessageW(w.hwnd, CB_SETCURSEL, i, 0));
    }
}

}  // namespace

namespace {

/// A device context for measuring text only: fonts are sized in pixels, so any screen-like
/// context measures alike, and this one is made once. A window's own context would be fetched
/// and released for every measure (under Wine, calls to its server each time).
HDC measuring_dc() {
    static const HDC dc = CreateCompatibleDC(nullptr);
    return dc;
}

}  // namespace

SIZE measure_text(HFONT font, const std::wstring& text, bool wrap, int width) {
    RECT r{0, 0, std::max(width, 1), 0};
    const HDC dc = measuring_dc();
    if (dc == nullptr)
        return SIZE{0, 0};
    HGDIOBJ old = SelectObject(dc, font);
    const UINT flags = DT_CALCRECT | (wrap ? kTextFormat : (kTextFormat & ~UINT{DT_WORDBREAK}));
    static_cast<void>(DrawTextW(dc, text.c_str(), -1, &r, flags));  // height 0 on failure
    static_cast<void>(SelectObject(dc, old));
    return SIZE{r.right - r.left, r.bottom - r.top};
}

ControlWindow::~ControlWindow() {
    log.reset();
    for (const HWND h : {hwnd, label, bar})
        if (h != nullptr)
            forget_window(h);
    // Labels and control windows go with their panel window; the brush is ours alone.
    if (text_brush != nullptr)
        static_cast<void>(DeleteObject(text_brush));
}

ControlWindow* control_of(HWND hwnd) {
    const auto& known = control_windows();
    const auto it = known.find(hwnd);
    return it == known.end() ? nullptr : it->second;
}

std::wstring no_mnemonics(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (const wchar_t ch : text) {
        if (ch == L'&')
            out.push_back(L'&');
        out.push_back(ch);
    }
    return out;
}

std::unique_ptr<ControlWindow> make_control_window(const Panel& panel, const Control& c,
                                                   const Layout& layout) {
    auto w = std::make_unique<ControlWindow>();
    w->panel = panel.handle;
    w->id = c.id;
    w->kind = c.def->kind;
    const WindowKind k = kind_of(*c.def);
    if (k.window_class == nullptr)
        return w;  // a timer has no window
    const auto instance =
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(layout.window, GWLP_HINSTANCE));
    const std::wstring text = no_mnemonics(wide(c.def->text));
    const DWORD common = WS_CHILD | WS_CLIPSIBLINGS;
    w->hwnd = CreateWindowExW(k.ex_style, k.window_class, text.c_str(), common | k.style, 0, 0, 0,
                              0, layout.window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)),
                              instance, nullptr);
    if (w->hwnd == nullptr)
        return w;  // out of window resources: the control is not shown
    keep_control(w->hwnd, w.get());
    subclass(*w);
    if (c.def->kind == ControlKind::Ring) {
        for (const RingItem& item : c.def->items) {
            const LRESULT at = SendMessageW(w->hwnd, CB_ADDSTRING, 0,
                                            reinterpret_cast<LPARAM>(wide(item.text).c_str()));
            if (at >= 0)
                static_cast<void>(SendMessageW(w->hwnd, CB_SETITEMDATA, static_cast<WPARAM>(at),
                                               static_cast<LPARAM>(item.value)));
        }
    } else if (c.def->kind == ControlKind::Led) {
        w->on = colour_of(c.def->on_color);
        w->off = colour_of(c.def->off_color);
    } else if (c.def->kind == ControlKind::TextBox) {
        w->bar =
            CreateWindowExW(0, WC_SCROLLBARW, nullptr, common | SBS_VERT, 0, 0, 0, 0, layout.window,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kScrollBarIdBase + c.id)),
                            instance, nullptr);
        if (w->bar != nullptr)
            keep_control(w->bar, w.get());
        w->log = std::make_unique<LogBox>(w->hwnd, w->bar, value_text(c));
    }
    if (!c.def->label.empty() && c.def->label_place != LabelPlace::None) {
        w->label = CreateWindowExW(
            0, WC_STATICW, wide(c.label).c_str(), common | SS_OWNERDRAW | SS_NOTIFY, 0, 0, 0, 0,
            layout.window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLabelIdBase + c.id)),
            instance, nullptr);
        if (w->label != nullptr)
            keep_control(w->label, w.get());
    }
    show_attributes(*w, c, layout);
    show_value(*w, c, ControlChange::Value, layout);
    return w;
}

void place_control(ControlWindow& w, const Control& c, const Layout& layout) {
    if (w.hwnd == nullptr)
        return;
    const int dpi = layout.dpi;
    const ControlDef& d = *c.def;
    w.font_pixels = scale(kResourceFontPixels, dpi);
    set_font(w.hwnd, layout.fonts->get(d.font, w.font_pixels));
    w.margins_set = false;
    const RECT r = scale(rect_of(c.rect.left, c.rect.top, c.rect.width, c.rect.height), dpi);
    if (d.kind == ControlKind::Ring) {
        // The window's height takes in the dropped list; the selection field is the resource's.
        const int field = r.bottom - r.top;
        static_cast<void>(SendMessageW(w.hwnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1),
                                       std::max(field - scale(kComboFrame, dpi), 1)));
        const int list = scale(kComboItemPixels, dpi) *
                             static_cast<int>(std::max<std::size_t>(d.items.size(), 1)) +
                         scale(4, dpi);
        move(w.hwnd, RECT{r.left, r.top, r.right, r.bottom + list});
    } else {
        move(w.hwnd, r);
    }
    if (w.log != nullptr)
        w.log->place_bar(r, w.bar_clear, dpi);
    if (is_readout(d))
        fit_readout(w, c, layout);

    // Tab visits only what can be seen: a control below the visible area keeps its shortcut
    // key, but a focus that vanished there would let Space commit a button nobody sees.
    if (takes_focus(d.kind)) {
        const POINT centre{c.rect.left + c.rect.width / 2, c.rect.top + c.rect.height / 2};
        const bool seen = PtInRect(&layout.visible, centre) != FALSE;
        const LONG_PTR style = GetWindowLongPtrW(w.hwnd, GWL_STYLE);
        static_cast<void>(SetWindowLongPtrW(
            w.hwnd, GWL_STYLE,
            seen ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP))));
    }

    if (w.label == nullptr)
        return;
    // A label is in the dialog font whatever its control shows (the bus value's fixed-pitch
    // digits, for one).
    const HFONT label_font = layout.fonts->get("NIDialog", scale(kResourceFontPixels, dpi));
    set_font(w.label, label_font);
    const std::wstring text = wide(c.label);
    if (SetWindowTextW(w.label, text.c_str()) == FALSE)
        return;
    static_cast<void>(InvalidateRect(w.label, nullptr, FALSE));  // drawn by the panel
    if (d.label_rect.width > 0) {
        move(w.label, scale(rect_of(d.label_rect.left, d.label_rect.top, d.label_rect.width,
                                    d.label_rect.height),
                            dpi));
        return;
    }
    SIZE size = measure_text(label_font, text);
    size.cx += scale(kTextSlack, dpi);
    const int gap = scale(kLabelGap, dpi);
    const int middle = r.top + (r.bottom - r.top - 1) / 2 - size.cy / 2 + 1;
    POINT at{r.left, r.top};
    switch (d.label_place) {
        case LabelPlace::Right:
            at = POINT{r.right + gap, middle};
            break;
        case LabelPlace::Left:
            at = POINT{r.left - gap - size.cx, middle};
            break;
        case LabelPlace::Above:
            at = POINT{r.left, r.top - size.cy - 1};
            break;
        case LabelPlace::None:
            break;
    }
    move(w.label, RECT{at.x, at.y, at.x + size.cx, at.y + size.cy});
}

bool show_control(ControlWindow& w, const Control& c, ControlChange change, const Layout& layout) {
    if (w.hwnd == nullptr)
        return false;
    if (change == ControlChange::Attribute)
        return show_attributes(w, c, layout);
    return show_value(w, c, change, layout);
}

void control_command(ControlWindow& w, int code) {
    // Refused input (a dimmed control) changes nothing, and nothing is shown for it.
    switch (w.kind) {
        case ControlKind::CommandButton:
            if (code == BN_CLICKED)
                static_cast<void>(input_commit(w.panel, w.id));
            break;
        case ControlKind::ToggleButton:
        case ControlKind::CheckBox:
            if (code == BN_CLICKED)
                static_cast<void>(input_toggle(w.panel, w.id));
            break;
        case ControlKind::Ring:
            // A pick from the dropped list ends in CBN_SELENDOK; an arrow key on the closed
            // list changes the selection with CBN_SELCHANGE alone.
            if (code == CBN_SELENDOK ||
                (code == CBN_SELCHANGE && SendMessageW(w.hwnd, CB_GETDROPPEDSTATE, 0, 0) == FALSE &&
                 !w.picked)) {
                choose(w);
            }
            w.picked = code == CBN_SELENDOK;
            break;
        default:
            break;
    }
}

void control_scroll(HWND bar, int code) {
    ControlWindow* w = control_of(bar);
    if (w != nullptr && w->bar == bar && w->log != nullptr)
        w->log->on_scroll(code);
}

bool control_enter(ControlWindow& w) {
    if (w.kind == ControlKind::String) {
        int status = UIENoError;
        const Control* c = find_control(w.panel, w.id, &status);
        if (c == nullptr || !c->def->operable)
            return false;
        static_cast<void>(input_text(w.panel, w.id, veld::files::narrow(window_text(w.hwnd))));
        return true;
    }
    if (w.kind == ControlKind::CommandButton || w.kind == ControlKind::ToggleButton ||
        w.kind == ControlKind::CheckBox) {
        control_command(w, BN_CLICKED);  // what a click does, without the click's events
        return true;
    }
    return false;
}

}  // namespace veld::rte::win32
