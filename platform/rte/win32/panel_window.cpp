#include "platform/rte/win32/panel_window.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "platform/files/wide_text.h"
#include "platform/rte/input.h"
#include "platform/rte/reading_order.h"
#include "platform/rte/win32/owner_drawn.h"
#include "platform/rte/win32/text_fit.h"

namespace veld::rte::win32 {
namespace {

constexpr const wchar_t* kPanelClass = L"VeldPanelWindow";
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
/// Width of a decoration frame's drawn edge, kept free inside it (resource pixels).
constexpr int kFrameEdge = 2;
/// Gap kept between a text box's scroll bar and a control lying over the box (resource pixels).
constexpr int kBarGap = 2;
/// Widest tooltip before it wraps (resource pixels).
constexpr int kTooltipWidth = 400;

std::wstring wide(const std::string& s) {
    return veld::files::widen(s);
}

/// @return @p child's rectangle in its parent's client coordinates.
RECT rect_in_parent(HWND child) {
    RECT r{};
    if (GetWindowRect(child, &r)) {
        static_cast<void>(MapWindowPoints(HWND_DESKTOP, GetParent(child),
                                          reinterpret_cast<POINT*>(&r), 2));  // 0 at the origin
    }
    return r;
}

bool shown(HWND hwnd) {
    return hwnd != nullptr && (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

}  // namespace

bool PanelWindow::register_class() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (GetClassInfoExW(GetModuleHandleW(nullptr), kPanelClass, &wc))
        return true;
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &PanelWindow::proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    // The program file's first icon; a test program has none and gets the system's.
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kPanelClass;
    return RegisterClassExW(&wc) != 0;
}

PanelWindow::PanelWindow(const Panel& panel)
    : handle_(panel.handle),
      visible_(rect_of(0, 0, panel.def.rect.width, panel.def.rect.height)),
      background_(colour_of(panel.def.background)),
      fonts_(std::make_unique<FontCache>()) {
    background_brush_ = CreateSolidBrush(background_);
    const std::wstring title = wide(panel.title);
    // Made where the panel lies, so that it takes that monitor's DPI from the start.
    hwnd_ = CreateWindowExW(0, kPanelClass, title.c_str(), kStyle, panel.rect.left, panel.rect.top,
                            panel.rect.width, panel.rect.height, nullptr, nullptr,
                            GetModuleHandleW(nullptr), this);
    if (hwnd_ == nullptr)
        return;
    dpi_ = window_dpi(hwnd_);
    if (panel.menu_bar)
        build_menu_bar(panel);
    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                               WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    const Layout at = layout();
    for (const Control& c : panel.controls) {
        controls_.push_back(make_control_window(panel, c, at));
        // Later controls lie over earlier ones, as the resource draws them (the debug panel's
        // Close button over the log's corner); Tab follows the panel as it is read.
        const ControlWindow& w = *controls_.back();
        for (HWND h : {w.label, w.hwnd, w.bar})
            if (h != nullptr)
                static_cast<void>(SetWindowPos(h, HWND_TOP, 0, 0, 0, 0,
                                               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
    }
    // Frames lie under everything.
    for (const auto& w : controls_)
        if (w->kind == ControlKind::Decoration && w->hwnd != nullptr)
            static_cast<void>(SetWindowPos(w->hwnd, HWND_BOTTOM, 0, 0, 0, 0,
                                           SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
    std::vector<Rect> places;
    std::vector<Rect> frames;
    std::vector<std::size_t> takers;
    for (const Control& c : panel.controls) {
        if (c.def->kind == ControlKind::Decoration) {
            frames.push_back(c.rect);
        } else {
            places.push_back(c.rect);
            takers.push_back(static_cast<std::size_t>(c.id - 2));
        }
    }
    for (const std::size_t i : reading_order(places, frames))
        tab_order_.push_back(takers[i]);
    lay_out(panel);
    place(panel);
}

PanelWindow::~PanelWindow() {
    // The children go with the window, before the records their messages use.
    if (hwnd_ != nullptr) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        static_cast<void>(DestroyWindow(hwnd_));  // a window of ours: succeeds
    }
    controls_.clear();
    if (background_brush_ != nullptr)
        static_cast<void>(DeleteObject(background_brush_));
}

DWORD PanelWindow::style() const {
    return kStyle;
}

Layout PanelWindow::layout() const {
    return Layout{hwnd_, tooltip_, dpi_, fonts_.get(), visible_};
}

ControlWindow* PanelWindow::window_of(int id) const {
    const int index = id - 2;
    if (index < 0 || index >= static_cast<int>(controls_.size()))
        return nullptr;
    return controls_[static_cast<std::size_t>(index)].get();
}

void PanelWindow::build_menu_bar(const Panel& panel) {
    menu_ = CreateMenu();
    if (menu_ == nullptr)
        return;
    HMENU menu = nullptr;
    // Appending to menus of our own fails only when out of memory: the bar is then shorter.
    for (const MenuEntry& e : panel.menu_bar->entries) {
        // In a menu's text "&" marks the letter that opens it with Alt, as the resource says.
        const std::wstring text = wide(e.text);
        const auto command = static_cast<UINT_PTR>(kMenuIdBase + e.id);
        if (e.is_menu && e.has_items) {
            menu = CreatePopupMenu();
            if (menu != nullptr)
                static_cast<void>(AppendMenuW(menu_, MF_POPUP | MF_STRING,
                                              reinterpret_cast<UINT_PTR>(menu), text.c_str()));
        } else if (e.is_menu) {
            menu = nullptr;  // a command on the bar itself
            static_cast<void>(AppendMenuW(menu_, MF_STRING, command, text.c_str()));
        } else if (menu != nullptr) {
            static_cast<void>(AppendMenuW(menu, MF_STRING, command, text.c_str()));
        }
    }
    static_cast<void>(SetMenu(hwnd_, menu_));  // a window of ours without a menu yet
}

void PanelWindow::place(const Panel& panel, const RECT* suggested) {
    visible_ = rect_of(0, 0, panel.rect.width, panel.rect.height);
    // The client area's size is the resource's scaled, wherever the window lies.
    const RECT client = rect_of(scale(panel.rect.left, dpi_), scale(panel.rect.top, dpi_),
                                scale(panel.rect.width, dpi_), scale(panel.rect.height, dpi_));
    RECT want = window_rect_for_client(client, kStyle, 0, menu_ != nullptr, dpi_);
    if (suggested != nullptr) {
        OffsetRect(&want, suggested->left - want.left, suggested->top - want.top);
    } else {
        MONITORINFO mi{};
        mi.cbSize = sizeof mi;
        if (GetMonitorInfoW(MonitorFromRect(&want, MONITOR_DEFAULTTONEAREST), &mi))
            want = keep_inside(want, mi.rcWork);
    }
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    static_cast<void>(SetWindowPos(hwnd_, nullptr, want.left, want.top, want.right - want.left,
                                   want.bottom - want.top, flags));  // a window of ours
    // The frame may differ from what the system's sums said (a menu bar that wraps onto a
    // second row, a frame the system does not scale for this DPI): the window is sized again
    // by what the client area lacks or has too much.
    RECT got{};
    if (!GetClientRect(hwnd_, &got))
        return;
    const LONG dx = (client.right - client.left) - got.right;
    const LONG dy = (client.bottom - client.top) - got.bottom;
    if (dx != 0 || dy != 0) {
        static_cast<void>(SetWindowPos(hwnd_, nullptr, 0, 0, want.right - want.left + dx,
                                       want.bottom - want.top + dy, flags | SWP_NOMOVE));
    }
}

void PanelWindow::keep_on_screen() {
    RECT now{};
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    if (!GetWindowRect(hwnd_, &now) ||
        !GetMonitorInfoW(MonitorFromRect(&now, MONITOR_DEFAULTTONEAREST), &mi))
        return;
    const RECT want = keep_inside(now, mi.rcWork);
    if (want.left != now.left || want.top != now.top)
        static_cast<void>(SetWindowPos(hwnd_, nullptr, want.left, want.top, 0, 0,
                                       SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE));  // ours
}

void PanelWindow::lay_out(const Panel& panel) {
    const Layout at = layout();
    if (tooltip_ != nullptr) {
        static_cast<void>(SendMessageW(
            tooltip_, WM_SETFONT,
            reinterpret_cast<WPARAM>(fonts_->get("NIDialog", scale(kResourceFontPixels, dpi_))),
            FALSE));
        static_cast<void>(
            SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, scale(kTooltipWidth, dpi_)));
    }
    for (const Control& c : panel.controls)
        if (ControlWindow* w = window_of(c.id))
            place_control(*w, c, at);
    clear_scroll_bars(panel);
    fit_texts(panel);
}

void PanelWindow::clear_scroll_bars(const Panel& panel) {
    // The controls drawn over a text box's lower right corner (the debug panel's Close
    // button) leave its scroll bar whole above them.
    const int width = GetSystemMetricsForDpi(SM_CXVSCROLL, static_cast<UINT>(dpi_));
    for (const Control& c : panel.controls) {
        ControlWindow* w = window_of(c.id);
        if (w == nullptr || w->log == nullptr)
            continue;
        const RECT box = rect_in_parent(w->hwnd);
        const RECT column{box.right - width, box.top, box.right, box.bottom};
        const LONG middle = (box.top + box.bottom) / 2;
        int clear = 0;
        for (int id = c.id + 1; ControlWindow* over = window_of(id); ++id) {
            if (over->hwnd == nullptr || over->kind == ControlKind::Decoration ||
                !shown(over->hwnd))
                continue;
            RECT r = rect_in_parent(over->hwnd);
            RECT common{};
            if (!IntersectRect(&common, &r, &column) || r.top <= middle)
                continue;
            clear = std::max(clear, static_cast<int>(box.bottom - r.top) + scale(kBarGap, dpi_));
        }
        if (clear != w->bar_clear) {
            w->bar_clear = clear;
            w->log->place_bar(box, clear, dpi_);
        }
    }
}

void PanelWindow::fit_texts(const Panel& panel) {
    std::vector<RECT> frames;
    for (const auto& w : controls_)
        if (w->kind == ControlKind::Decoration && shown(w->hwnd))
            frames.push_back(rect_in_parent(w->hwnd));
    const RECT area = scale(visible_, dpi_);
    for (const Control& c : panel.controls) {
        ControlWindow* w = window_of(c.id);
        if (w == nullptr || w->hwnd == nullptr || c.def->kind != ControlKind::TextMessage)
            continue;
        std::vector<RECT> others;
        for (const auto& o : controls_) {
            if (o.get() == w || o->kind == ControlKind::Decoration)
                continue;
            for (HWND h : {o->hwnd, o->label})
                if (shown(h))
                    others.push_back(rect_in_parent(h));
        }
        const RECT place =
            scale(rect_of(c.rect.left, c.rect.top, c.def->rect.width > 0 ? c.rect.width : 0,
                          c.def->rect.height > 0 ? c.rect.height : 0),
                  dpi_);
        const RECT room = text_room(place, area, frames, others, scale(kFrameEdge, dpi_));
        const std::wstring text = window_text(w->hwnd);
        HWND hwnd = w->hwnd;
        FontCache& fonts = *fonts_;
        const std::string& font = c.def->font;
        const int slack = scale(kTextSlack, dpi_);
        const TextFit fit =
            fit_text(place, room, scale(kResourceFontPixels, dpi_),
                     scale(kSmallestFontPixels, dpi_), [&](int px, bool wrap, int width) {
                         const SIZE size = measure_text(fonts.get(font, px), text, wrap, width);
                         // The last glyph may reach past its advance (the "0" that ends
                         // "Version 1.0.0"): the text keeps a pixel or two of room.
                         return SIZE{size.cx + slack, size.cy};
                     });
        if (fit.pixels != w->font_pixels) {
            w->font_pixels = fit.pixels;
            static_cast<void>(SendMessageW(
                hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fonts.get(font, fit.pixels)), TRUE));
        }
        static_cast<void>(
            SetWindowPos(hwnd, nullptr, fit.rect.left, fit.rect.top, fit.rect.right - fit.rect.left,
                         fit.rect.bottom - fit.rect.top, SWP_NOZORDER | SWP_NOACTIVATE));
    }
}

void PanelWindow::on_dpi_changed(int dpi, const RECT* suggested) {
    const Panel* panel = find_panel(handle_);
    if (panel == nullptr || dpi <= 0)
        return;
    dpi_ = dpi;
    // The new fonts are given to every window before the old ones are released.
    std::unique_ptr<FontCache> old = std::move(fonts_);
    fonts_ = std::make_unique<FontCache>();
    lay_out(*panel);
    place(*panel, suggested);
    old.reset();
    static_cast<void>(RedrawWindow(hwnd_, nullptr, nullptr,
                                   RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME));
}

void PanelWindow::show_panel_change(const Panel& panel, PanelChange change) {
    if (hwnd_ == nullptr || retired_)
        return;
    switch (change) {
        case PanelChange::Shown:
            // Where the operator left it, but whole on its monitor.
            keep_on_screen();
            static_cast<void>(ShowWindow(hwnd_, SW_SHOW));  // the former visibility
            // Refused when another program has the foreground: the window then flashes on the
            // task bar, as Windows wants.
            static_cast<void>(SetForegroundWindow(hwnd_));
            break;
        case PanelChange::Hidden:
            static_cast<void>(ShowWindow(hwnd_, SW_HIDE));
            break;
        case PanelChange::Moved:
            place(panel);
            break;
        case PanelChange::Attribute:
            place(panel);
            lay_out(panel);
            break;
        case PanelChange::Title:
            static_cast<void>(SetWindowTextW(hwnd_, wide(panel.title).c_str()));
            break;
        case PanelChange::Loaded:
        case PanelChange::Discarding:
            break;
    }
}

void PanelWindow::show_control_change(const Control& c, ControlChange change, bool paint_now) {
    ControlWindow* w = window_of(c.id);
    if (w == nullptr || w->hwnd == nullptr || retired_)
        return;
    // A refresh that sets what is shown already costs nothing more: no fitting, no painting.
    if (!show_control(*w, c, change, layout()))
        return;
    if (change == ControlChange::Attribute || c.def->kind == ControlKind::TextMessage) {
        if (const Panel* panel = find_panel(handle_))
            fit_texts(*panel);
    }
    if (paint_now) {
        // A value changes its control's window only; attributes may change its label too.
        const HWND label = change == ControlChange::Attribute ? w->label : nullptr;
        for (HWND h : {w->hwnd, label})
            if (h != nullptr && IsWindowVisible(h))
                static_cast<void>(UpdateWindow(h));  // draws what is invalid, now
    }
}

void PanelWindow::retire() {
    retired_ = true;
    if (hwnd_ != nullptr)
        static_cast<void>(ShowWindow(hwnd_, SW_HIDE));
}

bool PanelWindow::pre_translate(const MSG& msg) {
    if (retired_ || (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN))
        return false;
    const auto vk = static_cast<UINT>(msg.wParam);
    const bool alt = (msg.lParam & (1 << 29)) != 0;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    if (vk >= VK_F1 && vk <= VK_F12 && !alt && !ctrl && !shift) {
        // A key no button carries goes on as usual (F10 to the menu bar).
        return input_key(handle_, "F" + std::to_string(vk - VK_F1 + 1)) == 1;
    }
    if (msg.message != WM_KEYDOWN || alt || ctrl)
        return false;
    if (vk == VK_ESCAPE && !shift) {
        // An open drop-down list takes its Escape first: it closes the list, not the panel.
        const ControlWindow* w = control_of(msg.hwnd);
        if (w != nullptr && w->kind == ControlKind::Ring &&
            SendMessageW(w->hwnd, CB_GETDROPPEDSTATE, 0, 0) != FALSE)
            return false;
        return input_key(handle_, "Escape") == 1;
    }
    if (vk == VK_TAB) {
        move_focus(shift);
        return true;
    }
    if (vk == VK_RETURN) {
        ControlWindow* w = control_of(msg.hwnd);
        return w != nullptr && w->hwnd == msg.hwnd && control_enter(*w);
    }
    return false;
}

void PanelWindow::relay_to_tooltips(const MSG& msg) const {
    if (tooltip_ == nullptr || retired_)
        return;
    if ((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
        msg.message == WM_NCMOUSEMOVE || msg.message == WM_MOUSELEAVE) {
        MSG copy = msg;
        static_cast<void>(
            SendMessageW(tooltip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&copy)));
    }
}

void PanelWindow::move_focus(bool back) {
    std::vector<HWND> chain;
    for (const std::size_t i : tab_order_) {
        const auto& w = controls_[i];
        if (w == nullptr)
            continue;
        if (w->hwnd != nullptr && (GetWindowLongPtrW(w->hwnd, GWL_STYLE) & WS_TABSTOP) != 0 &&
            IsWindowVisible(w->hwnd) && IsWindowEnabled(w->hwnd))
            chain.push_back(w->hwnd);
    }
    if (chain.empty())
        return;
    const HWND focus = GetFocus();
    const auto it = std::find_if(chain.begin(), chain.end(),
                                 [focus](HWND h) { return h == focus || IsChild(h, focus); });
    std::size_t next = 0;
    if (it != chain.end()) {
        const auto at = static_cast<std::size_t>(it - chain.begin());
        next = back ? (at + chain.size() - 1) % chain.size() : (at + 1) % chain.size();
    } else if (back) {
        next = chain.size() - 1;
    }
    static_cast<void>(SetFocus(chain[next]));
    if (const ControlWindow* w = control_of(chain[next]);
        w != nullptr && (w->kind == ControlKind::String || w->kind == ControlKind::Numeric))
        static_cast<void>(SendMessageW(chain[next], EM_SETSEL, 0, -1));
}

LRESULT CALLBACK PanelWindow::proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        static_cast<PanelWindow*>(cs->lpCreateParams)->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<PanelWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr)
        return DefWindowProcW(hwnd, msg, wp, lp);
    return self->handle(msg, wp, lp);
}

LRESULT PanelWindow::handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND: {
            if (retired_)
                return 0;
            const int id = LOWORD(wp);
            if (lp == 0) {
                // A menu pick; entries that open a menu carry no command.
                if (id >= kMenuIdBase)
                    static_cast<void>(input_menu(handle_, id - kMenuIdBase));
                return 0;
            }
            ControlWindow* w = window_of(id);
            if (w != nullptr && reinterpret_cast<HWND>(lp) == w->hwnd)
                control_command(*w, HIWORD(wp));
            return 0;
        }
        case WM_VSCROLL:
            if (lp != 0)
                control_scroll(reinterpret_cast<HWND>(lp), LOWORD(wp));
            return 0;
        case WM_DRAWITEM: {
            const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
            const ControlWindow* w = control_of(dis->hwndItem);
            if (dis->CtlType != ODT_STATIC || w == nullptr)
                break;
            if (dis->hwndItem == w->label) {
                draw_text(dis->hDC, w->label, dis->rcItem, background_brush_);
            } else if (w->kind == ControlKind::Led) {
                draw_led(dis->hDC, dis->rcItem, w->lit ? w->on : w->off, background_,
                         std::max(1, scale(1, dpi_)));
            } else if (w->kind == ControlKind::Decoration) {
                draw_frame(dis->hDC, dis->rcItem, background_brush_);
            } else {
                draw_text(dis->hDC, w->hwnd, dis->rcItem, background_brush_);
            }
            return TRUE;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORBTN: {
            const auto dc = reinterpret_cast<HDC>(wp);
            const auto child = reinterpret_cast<HWND>(lp);
            const ControlWindow* w = control_of(child);
            if (msg != WM_CTLCOLORBTN && w != nullptr && w->hwnd == child &&
                w->text_brush != nullptr) {
                static_cast<void>(SetBkColor(dc, w->text_colour));
                static_cast<void>(SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT)));
                return reinterpret_cast<LRESULT>(w->text_brush);
            }
            static_cast<void>(SetBkColor(dc, background_));
            return reinterpret_cast<LRESULT>(background_brush_);
        }
        case WM_ERASEBKGND: {
            RECT r{};
            if (background_brush_ != nullptr && GetClientRect(hwnd_, &r)) {
                static_cast<void>(FillRect(reinterpret_cast<HDC>(wp), &r, background_brush_));
                return 1;
            }
            break;
        }
        case WM_CLOSE:
            // The close box commits the panel's close control; the window itself never closes.
            if (!retired_)
                static_cast<void>(input_close_box(handle_));  // the panel is loaded: no error
            return 0;
        case WM_ACTIVATE:
            if (LOWORD(wp) == WA_INACTIVE) {
                const HWND focus = GetFocus();
                if (focus != nullptr && IsChild(hwnd_, focus))
                    last_focus_ = focus;
            } else if (last_focus_ != nullptr && IsWindow(last_focus_) &&
                       IsChild(hwnd_, last_focus_)) {
                static_cast<void>(SetFocus(last_focus_));
            } else {
                SetFocus(hwnd_);
                move_focus(false);
            }
            return 0;
        case WM_DPICHANGED:
            on_dpi_changed(LOWORD(wp), reinterpret_cast<const RECT*>(lp));
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

}  // namespace veld::rte::win32
