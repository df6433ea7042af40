/*
 * Shows model text in a read-only multi-line edit used as a log, with its own scroll bar, context
 * menu, clipboard copy and save. Text from the model is widened and given CR LF breaks on the way
 * in, and narrowed back on the way out. LogBox keeps each line's length in lines_ and the edit's
 * total length in units_, so appends, in-place line rewrites and front cuts can address the edit
 * by offset without reading its text back. Every incremental change runs inside keep_view, which
 * holds drawing, restores the selection and scroll place, and ends with sync_bar pushing the
 * edit's position to the separate bar.
 */
#include "platform/rte/win32/log_box.h"

#include <commdlg.h>

#include <algorithm>
#include <numeric>

#include "platform/files/replace_file.h"
#include "platform/files/wide_text.h"

namespace veld::rte::win32 {
namespace {

/// What the edit may hold, in UTF-16 units: the model's bound is in bytes, and its text takes
/// no more units than bytes, plus one CR per line.
constexpr WPARAM kEditLimit = 4 * 1024 * 1024;
/// Longest file name the save dialog takes (the system's own long-path limit).
constexpr std::size_t kMaxPath = 32768;

// Ids start at 1 because TrackPopupMenu with TPM_RETURNCMD returns 0 when the menu is dismissed,
// which the switch in show_log_menu treats as no choice.
enum MenuCommand : UINT { kCopy = 1, kSelectAll, kCopyAll, kSaveAs };

// Reserving the input length plus one unit per LF makes the single allocation exact: L"a\nb" has 3
// units and 1 LF, giving the 4 units of L"a\r\nb".
std::wstring crlf(std::wstring_view lf) {
    std::wstring out;
    out.reserve(lf.size() + static_cast<std::size_t>(std::count(lf.begin(), lf.end(), L'\n')));
    for (const wchar_t ch : lf) {
        if (ch == L'\n')
            out.push_back(L'\r');
        out.push_back(ch);
    }
    return out;
}

void set_clipboard_text(HWND owner, const std::wstring& text) {
    if (!OpenClipboard(owner))
        return;  // another program holds the clipboard: the copy is not made, as it would not be
    static_cast<void>(EmptyClipboard());  // fails only when the clipboard was not opened
    // The size counts the terminating null that CF_UNICODETEXT needs: 5 characters take (5 + 1) *
    // 2 = 12 bytes.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (block != nullptr) {
        void* p = GlobalLock(block);
        if (p != nullptr) {
            std::copy_n(text.c_str(), text.size() + 1, static_cast<wchar_t*>(p));
            static_cast<void>(GlobalUnlock(block));  // the lock count only
            // The clipboard owns the block once it takes it; only a refusal leaves it ours.
            if (SetClipboardData(CF_UNICODETEXT, block) == nullptr)
                static_cast<void>(GlobalFree(block));
        } else {
            // The lock failed, so the block never reached the clipboard and is still ours to free.
            static_cast<void>(GlobalFree(block));
        }
    }
    // Closed on every path after a successful open, even when no data was set, so the clipboard is
    // never left held.
    static_cast<void>(CloseClipboard());
}

void save_as(HWND edit, HWND owner) {
    // The buffer the dialog writes the chosen path into, sized to the long-path limit and
    // preloaded with the suggested file name.
    std::wstring path(kMaxPath, L'\0');
    lstrcpynW(path.data(), L"messages.txt", static_cast<int>(path.size()));
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = L"Text files (*.txt)\0*.txt\0All files (*.*)\0*.*\0";
    ofn.lpstrFile = path.data();
    ofn.nMaxFile = static_cast<DWORD>(path.size());
    ofn.lpstrTitle = L"Save the messages";
    ofn.lpstrDefExt = L"txt";
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
    if (!GetSaveFileNameW(&ofn))
        return;  // the operator cancelled (or the dialog could not open: nothing was chosen)
    // The dialog writes a null-terminated path into the oversized buffer; cutting at the first
    // null leaves just the name for save_log_file.
    path.resize(std::wcslen(path.c_str()));
    std::wstring error;
    // Saves the edit's own text, already in CR LF form, rather than the model's LF text.
    if (!save_log_file(path, window_text(edit), &error))
        static_cast<void>(MessageBoxW(owner, error.c_str(), L"Save the messages",
                                      MB_OK | MB_ICONWARNING));  // only an OK to press
}

}  // namespace

std::wstring edit_text(std::string_view utf8) {
    return crlf(veld::files::widen(utf8));
}

// Only a CR directly followed by an LF is dropped, so a lone CR stays in the model text:
// L"a\r\nb\r" becomes "a\nb\r".
std::string model_text(std::wstring_view wide) {
    std::wstring lf;
    lf.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        if (wide[i] == L'\r' && i + 1 < wide.size() && wide[i + 1] == L'\n')
            continue;
        lf.push_back(wide[i]);
    }
    return veld::files::narrow(lf);
}

std::wstring window_text(HWND edit) {
    const int length = GetWindowTextLengthW(edit);
    // One unit beyond the reported length leaves room for the terminator that GetWindowTextW
    // always writes; a negative length is taken as empty.
    std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
    const int got = GetWindowTextW(edit, text.data(), static_cast<int>(text.size()));
    // Trimmed to the count actually copied, which can be below the reported length.
    text.resize(static_cast<std::size_t>(std::max(got, 0)));
    return text;
}

LogBox::LogBox(HWND edit, HWND bar, std::string_view text) : edit_(edit), bar_(bar) {
    // Raised before the first fill, so text beyond the edit's default limit is not refused.
    static_cast<void>(SendMessageW(edit_, EM_SETLIMITTEXT, kEditLimit, 0));  // no result
    replace_all(text);
}

// Divides the height of the formatting rectangle by the line height of the edit's font: 200 pixels
// at a 16-pixel height gives 12 lines. Any failure gives 1, so page_ is never zero in at_end or in
// the bar's page size.
int LogBox::measure_page() const {
    RECT r{};
    static_cast<void>(SendMessageW(edit_, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r)));
    HDC dc = GetDC(edit_);
    if (dc == nullptr)
        return 1;
    // The edit's own font is selected so the metrics match what it draws; the previous object is
    // put back before the DC is released.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(edit_, WM_GETFONT, 0, 0)));
    TEXTMETRICW tm{};
    const BOOL measured = GetTextMetricsW(dc, &tm);
    static_cast<void>(SelectObject(dc, old));
    static_cast<void>(ReleaseDC(edit_, dc));
    if (!measured || tm.tmHeight <= 0)
        return 1;
    return std::max<int>(1, (r.bottom - r.top) / tm.tmHeight);
}

bool LogBox::at_end() const {
    const LRESULT first = SendMessageW(edit_, EM_GETFIRSTVISIBLELINE, 0, 0);
    const LRESULT count = SendMessageW(edit_, EM_GETLINECOUNT, 0, 0);
    return first + page_ >= count;
}

void LogBox::place_bar(const RECT& box, int clear, int dpi) {
    if (bar_ == nullptr)
        return;
    // The bar sits inside the box's sunken edge on the right, with the system's scroll-bar width
    // for this DPI.
    const int edge = GetSystemMetricsForDpi(SM_CXEDGE, static_cast<UINT>(dpi));
    const int width = GetSystemMetricsForDpi(SM_CXVSCROLL, static_cast<UINT>(dpi));
    const int top = box.top + edge;
    // The bar ends clear pixels above the inner lower edge, but keeps at least one pixel of height
    // when clear eats the whole box.
    const int bottom = std::max(top + 1, static_cast<int>(box.bottom) - edge - std::max(clear, 0));
    static_cast<void>(SetWindowPos(bar_, nullptr, box.right - edge - width, top, width,
                                   bottom - top, SWP_NOZORDER | SWP_NOACTIVATE));  // ours
    // The text keeps off the bar: the formatting rectangle ends where the bar starts.
    RECT client{};
    if (GetClientRect(edit_, &client)) {
        client.right = std::max(client.left + 1, client.right - width);
        static_cast<void>(SendMessageW(edit_, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&client)));
    }
    // The formatting rectangle just changed, so the page is measured again, and shown_ is zeroed
    // so sync_bar sees a difference and pushes the new values even when they match the last ones.
    page_ = measure_page();
    shown_ = SCROLLINFO{};
    sync_bar();
}

void LogBox::sync_bar() {
    // syncing_ turns away a nested call made while the bar is being updated, so one update is
    // never started inside another.
    if (bar_ == nullptr || syncing_)
        return;
    syncing_ = true;
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    // The range is 0 to the line count minus one, and never below 0 for an edit that reports no
    // lines.
    si.nMax =
        static_cast<int>(std::max<LRESULT>(SendMessageW(edit_, EM_GETLINECOUNT, 0, 0), 1)) - 1;
    si.nPage = static_cast<UINT>(page_);
    si.nPos = static_cast<int>(SendMessageW(edit_, EM_GETFIRSTVISIBLELINE, 0, 0));
    // Skipping unchanged values keeps an append that moves nothing from invalidating the bar.
    if (si.nMax != shown_.nMax || si.nPage != shown_.nPage || si.nPos != shown_.nPos) {
        shown_ = si;
        // Drawn when the window paints next, not now: see the top of log_box.h.
        static_cast<void>(SetScrollInfo(bar_, SB_CTL, &si, FALSE));
        static_cast<void>(InvalidateRect(bar_, nullptr, FALSE));  // a window of ours
    }
    syncing_ = false;
}

void LogBox::on_scroll(int code) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    if (!GetScrollInfo(bar_, SB_CTL, &si))
        return;
    const int first = static_cast<int>(SendMessageW(edit_, EM_GETFIRSTVISIBLELINE, 0, 0));
    // A page step of at least one line keeps page up and down moving even if the bar reports an
    // empty page.
    const int step = std::max(static_cast<int>(si.nPage), 1);
    int want = first;
    switch (code) {
        case SB_LINEUP:
            want = first - 1;
            break;
        case SB_LINEDOWN:
            want = first + 1;
            break;
        case SB_PAGEUP:
            want = first - step;
            break;
        case SB_PAGEDOWN:
            want = first + step;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            want = si.nTrackPos;
            break;
        case SB_TOP:
            want = 0;
            break;
        case SB_BOTTOM:
            want = si.nMax;
            break;
        default:
            return;  // SB_ENDSCROLL: the place is taken already
    }
    // EM_LINESCROLL takes a relative count, so the wanted first line is turned into a difference
    // from the current one.
    static_cast<void>(SendMessageW(edit_, EM_LINESCROLL, 0, want - first));  // clamped by the edit
    sync_bar();
}

std::size_t LogBox::line_start(std::size_t index) const {
    // Counted from the nearer end: the progress line written again in place is the last.
    index = std::min(index, lines_.size());
    // Summing from the nearer end keeps the cost of rewriting the last line independent of how
    // many lines are held.
    if (index <= lines_.size() / 2) {
        return std::accumulate(lines_.begin(), lines_.begin() + static_cast<long>(index),
                               std::size_t{0}) +
               2 * index;
    }
    const std::size_t after =
        std::accumulate(lines_.begin() + static_cast<long>(index), lines_.end(), std::size_t{0}) +
        2 * (lines_.size() - index);
    return units_ + 2 - after;
}

void LogBox::count_appended(std::wstring_view text) {
    // The box always counts at least one line, so the first text starts a line of its own.
    if (lines_.empty())
        lines_.push_back(0);
    for (const wchar_t ch : text) {
        if (ch == L'\n') {
            lines_.push_back(0);
            // Each LF becomes CR LF in the edit, so a break costs two units: "ab\ncd" gives
            // lengths {2, 2} and 6 units.
            units_ += 2;
        } else {
            ++lines_.back();
            ++units_;
        }
    }
}

std::size_t LogBox::count_dropped(std::wstring_view dropped) {
    std::size_t units = 0;
    std::size_t partial = 0;
    for (const wchar_t ch : dropped) {
        if (ch == L'\n') {
            // A whole dropped line costs its length plus its CR LF; the last remaining line is
            // emptied rather than removed, so lines_ keeps one entry.
            units += lines_.empty() ? 0 : lines_.front() + 2;
            if (lines_.size() > 1)
                lines_.pop_front();
            else if (!lines_.empty())
                lines_.front() = 0;
            partial = 0;
        } else {
            ++partial;
        }
    }
    // A single line longer than the bound is cut inside: its front goes.
    if (partial > 0 && !lines_.empty()) {
        // Characters after the last LF come off the front line, never more than it holds. With
        // lengths {3, 5, 4} and dropped "abc\nde", 5 units go with the first line and 2 more from
        // the next, 7 in all, leaving {3, 4}.
        partial = std::min(partial, lines_.front());
        lines_.front() -= partial;
        units += partial;
    }
    // Clamped so units_ cannot wrap below zero.
    units_ -= std::min(units, units_);
    return units;
}

template <typename Change>
void LogBox::keep_view(Change change) {
    // Whether to follow the end is decided before the change, while the view still shows the old
    // last line.
    const bool follow = at_end();
    DWORD sel_start = 0;
    DWORD sel_end = 0;
    static_cast<void>(SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&sel_start),
                                   reinterpret_cast<LPARAM>(&sel_end)));  // the positions
    // Where the view starts, kept when the operator has scrolled back (a lookup that costs
    // as much as the text is long under Wine: only then).
    const LRESULT first_char =
        follow ? 0
               : SendMessageW(
                     edit_, EM_LINEINDEX,
                     static_cast<WPARAM>(SendMessageW(edit_, EM_GETFIRSTVISIBLELINE, 0, 0)), 0);
    static_cast<void>(SendMessageW(edit_, WM_SETREDRAW, FALSE, 0));  // no result
    // Reset before each change; change sets it to the units it cut from the front, which the
    // selection and view are then shifted back by.
    front_removed_ = 0;
    change();
    const auto shifted = [this](DWORD at) {
        // A position inside the removed front falls to 0: a selection at 10 with 7 units cut moves
        // to 3, one at 5 moves to 0.
        return static_cast<WPARAM>(at > front_removed_ ? at - front_removed_ : 0);
    };
    static_cast<void>(SendMessageW(edit_, EM_SETSEL, shifted(sel_start),
                                   static_cast<LPARAM>(shifted(sel_end))));  // no result
    if (follow) {
        // Scrolling by the whole line count goes past the end, and the edit clamps it to the last
        // page.
        static_cast<void>(
            SendMessageW(edit_, EM_LINESCROLL, 0, SendMessageW(edit_, EM_GETLINECOUNT, 0, 0)));
    } else {
        const auto keep =
            static_cast<WPARAM>(first_char > static_cast<LRESULT>(front_removed_)
                                    ? static_cast<std::size_t>(first_char) - front_removed_
                                    : 0);
        // The first character seen before the change, shifted by the cut, is mapped back to its
        // line, and the view scrolls by the difference so the same text stays at the top.
        const LRESULT want = SendMessageW(edit_, EM_LINEFROMCHAR, keep, 0);
        const LRESULT now = SendMessageW(edit_, EM_GETFIRSTVISIBLELINE, 0, 0);
        static_cast<void>(SendMessageW(edit_, EM_LINESCROLL, 0, want - now));  // TRUE
    }
    // Drawing is turned back on and the whole edit invalidated, because nothing was drawn while
    // redraw was off.
    static_cast<void>(SendMessageW(edit_, WM_SETREDRAW, TRUE, 0));
    static_cast<void>(InvalidateRect(edit_, nullptr, TRUE));  // a window of ours: succeeds
    sync_bar();
}

void LogBox::append(std::string_view text, std::string_view dropped) {
    keep_view([&] {
        const std::wstring wide = veld::files::widen(text);
        const std::wstring added = crlf(wide);
        // Placing the caret at units_ relies on units_ matching the edit's real length; the insert
        // lands at the very end only while that holds.
        const auto end = static_cast<WPARAM>(units_);
        static_cast<void>(SendMessageW(edit_, EM_SETSEL, end, static_cast<LPARAM>(end)));
        static_cast<void>(SendMessageW(edit_, EM_REPLACESEL, FALSE,
                                       reinterpret_cast<LPARAM>(added.c_str())));  // no result
        // The lengths are counted from the LF text, and count_appended adds two units per break to
        // match the CR LF form just inserted.
        count_appended(wide);
        const std::size_t cut = count_dropped(veld::files::widen(dropped));
        if (cut > 0) {
            static_cast<void>(SendMessageW(edit_, EM_SETSEL, 0, static_cast<LPARAM>(cut)));
            static_cast<void>(
                SendMessageW(edit_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"")));
        }
        front_removed_ = cut;
    });
}

void LogBox::replace_line(int index, std::string_view line, std::string_view dropped) {
    // An index outside the counted lines resets the box to empty text, so the counts start again
    // in step with the edit.
    if (index < 0 || static_cast<std::size_t>(index) >= lines_.size())
        return replace_all({});
    keep_view([&] {
        const auto i = static_cast<std::size_t>(index);
        const std::size_t start = line_start(i);
        const std::wstring wide = veld::files::widen(line);
        static_cast<void>(SendMessageW(edit_, EM_SETSEL, static_cast<WPARAM>(start),
                                       static_cast<LPARAM>(start + lines_[i])));
        static_cast<void>(
            SendMessageW(edit_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(wide.c_str())));
        // The line break is not part of lines_[i], so only the line's own units are swapped and
        // its CR LF stays in place.
        units_ = units_ - lines_[i] + wide.size();
        lines_[i] = wide.size();
        const std::size_t cut = count_dropped(veld::files::widen(dropped));
        if (cut > 0) {
            static_cast<void>(SendMessageW(edit_, EM_SETSEL, 0, static_cast<LPARAM>(cut)));
            static_cast<void>(
                SendMessageW(edit_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"")));
        }
        front_removed_ = cut;
    });
}

void LogBox::replace_all(std::string_view text) {
    const std::wstring wide = veld::files::widen(text);
    // The counts are rebuilt from nothing in step with the new text, so later offsets match what
    // SetWindowTextW puts in the edit.
    lines_.clear();
    units_ = 0;
    count_appended(wide);
    const std::wstring shown = crlf(wide);
    static_cast<void>(SetWindowTextW(edit_, shown.c_str()));  // a window of ours: succeeds
    static_cast<void>(
        SendMessageW(edit_, EM_LINESCROLL, 0, SendMessageW(edit_, EM_GETLINECOUNT, 0, 0)));
    sync_bar();
}

void show_log_menu(HWND edit, HWND owner, POINT screen) {
    // A context menu opened from the keyboard arrives at (-1, -1); the menu then opens just inside
    // the box's top-left corner.
    if (screen.x == -1 && screen.y == -1) {
        RECT r{};
        static_cast<void>(GetWindowRect(edit, &r));  // a window of ours
        screen = POINT{r.left + 4, r.top + 4};
    }
    DWORD sel_start = 0;
    DWORD sel_end = 0;
    static_cast<void>(SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&sel_start),
                                   reinterpret_cast<LPARAM>(&sel_end)));
    const bool has_text = GetWindowTextLengthW(edit) > 0;
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr)
        return;
    const auto state = [](bool on) { return MF_STRING | (on ? MF_ENABLED : MF_GRAYED); };
    // Appending to a menu of our own fails only when out of memory; the menu is then shorter.
    static_cast<void>(AppendMenuW(menu, state(sel_end > sel_start), kCopy, L"&Copy"));
    static_cast<void>(AppendMenuW(menu, state(has_text), kSelectAll, L"Select &All"));
    static_cast<void>(AppendMenuW(menu, MF_SEPARATOR, 0, nullptr));
    static_cast<void>(AppendMenuW(menu, state(has_text), kCopyAll, L"Copy A&ll"));
    static_cast<void>(AppendMenuW(menu, state(has_text), kSaveAs, L"&Save As..."));
    // TPM_RETURNCMD makes the call return the chosen id, or 0, and TPM_NONOTIFY keeps it from also
    // sending a WM_COMMAND to the owner, so the choice is handled only here.
    const BOOL chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                       screen.x, screen.y, 0, owner, nullptr);
    static_cast<void>(DestroyMenu(menu));  // our own menu
    switch (static_cast<UINT>(chosen)) {
        case kCopy:
            static_cast<void>(SendMessageW(edit, WM_COPY, 0, 0));
            break;
        case kSelectAll:
            static_cast<void>(SendMessageW(edit, EM_SETSEL, 0, -1));
            break;
        case kCopyAll:
            set_clipboard_text(owner, window_text(edit));
            break;
        case kSaveAs:
            save_as(edit, owner);
            break;
        default:
            break;  // dismissed
    }
}

bool save_log_file(const std::wstring& path, std::wstring_view text, std::wstring* error) {
    // Both the path and the text are narrowed to UTF-8 before the file is replaced.
    const std::string name = veld::files::narrow(path);
    const std::string bytes = veld::files::narrow(text);
    const veld::files::SaveOutcome outcome = veld::files::replace_file(name.c_str(), bytes);
    if (outcome == veld::files::SaveOutcome::Written)
        return true;
    // A LeftAlone outcome is reported as a read-only or unusual file; any other failure as a
    // folder or disk problem.
    if (error != nullptr) {
        *error = L"Cannot write \"" + path + L"\": " +
                 (outcome == veld::files::SaveOutcome::LeftAlone
                      ? L"the file is read-only or not a plain file."
                      : L"the folder takes no new file, or the disk is full.");
    }
    return false;
}

}  // namespace veld::rte::win32
