#pragma once
// A text box that serves as a log, on a read-only multi-line edit control: long lines wrap,
// the view follows the newest line unless the operator has scrolled back, the text can be
// selected and copied, and its context menu copies it all or saves it to a file. The model
// speaks UTF-8 with LF line breaks; the edit holds UTF-16 with CR LF. Adding a line costs the
// same however much the box holds: only the new text goes in, and what the bound pushes out
// is cut from the front.
//
// The vertical scroll bar is a control of its own over the edit's right side, kept in step
// with it, rather than the edit's: it can end above a control that lies over the box's lower
// corner (the debug panel's Close button), and it is drawn when the window paints, not at
// every line added (an edit's own bar is redrawn at once at each change, which under Wine
// costs ten milliseconds a line).

#include <windows.h>

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace veld::rte::win32 {

/// @return @p utf8 as an edit control holds it: UTF-16, each LF a CR LF.
std::wstring edit_text(std::string_view utf8);
/// @return @p wide as the model holds it: UTF-8, each CR LF an LF.
std::string model_text(std::wstring_view wide);

class LogBox {
  public:
    /// Takes over @p edit (a read-only multi-line edit control without a scroll bar) and
    /// @p bar (a vertical scroll bar control) showing @p text.
    LogBox(HWND edit, HWND bar, std::string_view text);

    /// Adds @p text at the end, then removes @p dropped (the model's oldest text) from the
    /// front.
    void append(std::string_view text, std::string_view dropped);
    /// Puts @p line in place of line @p index, then removes @p dropped from the front.
    void replace_line(int index, std::string_view line, std::string_view dropped);
    /// Replaces the whole text and shows its end.
    void replace_all(std::string_view text);

    /// @return true while the view shows the last line.
    [[nodiscard]] bool at_end() const;
    /// @return the lines the box holds, as the model counts them.
    [[nodiscard]] std::size_t line_count() const { return lines_.size(); }

    /// Places the scroll bar over the right side of the edit (at @p box, in the panel's client
    /// area), ending @p clear pixels above the box's lower edge, and keeps the text off it.
    void place_bar(const RECT& box, int clear, int dpi);
    /// The operator moved the scroll bar (a WM_VSCROLL code).
    void on_scroll(int code);
    /// Shows on the scroll bar where the edit now is.
    void sync_bar();

  private:
    /// @return where line @p index starts in the edit (UTF-16 units).
    [[nodiscard]] std::size_t line_start(std::size_t index) const;
    /// Adds @p text to the line lengths, as the edit has it appended.
    void count_appended(std::wstring_view text);
    /// Drops @p dropped from the line lengths. @return its length in the edit.
    std::size_t count_dropped(std::wstring_view dropped);
    /// Runs @p change on the edit with drawing held, keeping the operator's selection and
    /// scroll place (shifted by @p front_removed units) unless the view followed the end.
    template <typename Change>
    void keep_view(Change change);

    /// @return how many lines the edit shows at once, in its font.
    [[nodiscard]] int measure_page() const;

    HWND edit_;
    HWND bar_;
    SCROLLINFO shown_{};  ///< what the scroll bar shows
    int page_ = 1;        ///< lines the edit shows at once
    bool syncing_ = false;
    std::deque<std::size_t> lines_;  ///< each line's length in UTF-16 units, line break left out
    std::size_t units_ = 0;          ///< the edit's whole length in UTF-16 units
    std::size_t front_removed_ = 0;  ///< units removed from the front by the change under way
};

/// Shows the log's context menu at @p screen (-1, -1: from the keyboard, at the box's corner):
/// copy, select all, copy all and save as. @param owner the panel window, for the dialogs.
void show_log_menu(HWND edit, HWND owner, POINT screen);

/// Writes @p text (the edit's own) to @p path in UTF-8 with CR LF line breaks, replacing the
/// file whole or not at all. @param[out] error why it failed. @return true when written.
bool save_log_file(const std::wstring& path, std::wstring_view text, std::wstring* error);

/// @return the whole text of edit control @p edit.
std::wstring window_text(HWND edit);

}  // namespace veld::rte::win32
