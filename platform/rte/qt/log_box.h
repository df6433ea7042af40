#pragma once
// A text box that serves as a log: long lines wrap, the view follows the newest line unless
// the operator has scrolled back, the text can be selected and copied, and its context menu
// copies it all or saves it to a file. Adding a line costs the same however much it holds:
// only the new text is laid out, and what the bound pushes out is cut from the front.

#include <QPlainTextEdit>

class QString;
class QTextDocument;

namespace veld::rte {

class LogBox final : public QPlainTextEdit {
  public:
    explicit LogBox(QWidget* parent);

    /// Adds @p text at the end and removes @p dropped characters from the front.
    void append_text(const QString& text, qsizetype dropped);
    /// Puts @p text in place of line @p index and removes @p dropped characters from the front.
    void replace_line(int index, const QString& text, qsizetype dropped);
    /// Replaces the whole text and shows its end.
    void replace_text(const QString& text);
    /// Shortens the vertical scroll bar by @p rows at its lower end, so that a control lying
    /// over the box's lower right corner covers no part of the bar.
    void keep_bar_clear_of_bottom(int rows);
    /// @return true while the view shows the last line.
    [[nodiscard]] bool at_end() const;

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void save_as();
    QWidget* bar_spacer_ = nullptr;
};

/// Removes the first @p characters characters of @p doc (UTF-16 units, one per line break, as
/// the model's dropped text counts them), all of it when it holds fewer, without laying out
/// the text removed.
void remove_text_front(QTextDocument& doc, qsizetype characters);

/// Writes @p text to @p path in UTF-8, replacing the file whole or not at all.
/// @param[out] error why it failed. @return true when written.
bool save_text_file(const QString& path, const QString& text, QString* error);

}  // namespace veld::rte
