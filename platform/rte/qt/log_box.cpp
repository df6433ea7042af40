#include "platform/rte/qt/log_box.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace veld::rte {

LogBox::LogBox(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A report without spaces (a long hexadecimal dump) wraps too, rather than bringing up a
    // horizontal bar that would hide most of the few lines the box has room for.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUndoRedoEnabled(false);
    // Tab moves on to the next control; the log takes no typed text.
    setTabChangesFocus(true);
}

bool LogBox::at_end() const {
    const QScrollBar* bar = verticalScrollBar();
    return bar->value() >= bar->maximum();
}

void LogBox::append_text(const QString& text, qsizetype dropped) {
    const bool follow = at_end();
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    remove_text_front(*document(), dropped);
    if (follow)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void LogBox::replace_line(int index, const QString& text, qsizetype dropped) {
    const bool follow = at_end();
    // A block is a line: the model's lines are what its line breaks separate, as here.
    const QTextBlock block = document()->findBlockByNumber(index);
    if (block.isValid()) {
        QTextCursor line(document());
        line.setPosition(block.position());
        line.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        line.insertText(text);
    }
    remove_text_front(*document(), dropped);
    if (follow)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void remove_text_front(QTextDocument& doc, qsizetype characters) {
    if (characters <= 0)
        return;
    // Both positions set at once: moving a cursor over the text (a character or a block at a
    // time, as the edit's own block limit does) lays out every line it passes.
    QTextCursor front(&doc);
    const int last = doc.characterCount() - 1;
    front.setPosition(static_cast<int>(std::min<qsizetype>(characters, last)),
                      QTextCursor::MoveAnchor);
    front.setPosition(0, QTextCursor::KeepAnchor);
    front.removeSelectedText();
}

void LogBox::replace_text(const QString& text) {
    setPlainText(text);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void LogBox::keep_bar_clear_of_bottom(int rows) {
    if (rows <= 0)
        return;
    if (bar_spacer_ == nullptr) {
        bar_spacer_ = new QWidget(this);
        bar_spacer_->setObjectName(objectName() + "_BAR_SPACER");
        addScrollBarWidget(bar_spacer_, Qt::AlignBottom);
    }
    bar_spacer_->setFixedSize(verticalScrollBar()->sizeHint().width(), rows);
    // In the few rows left the style's arrows and its smallest handle would fill the bar, and
    // the handle could not move: a flat bar without arrows and with a short handle shows where
    // in the log the view is.
    const int extent = verticalScrollBar()->sizeHint().width();
    if (height() - 2 * frameWidth() - rows < 5 * extent) {
        verticalScrollBar()->setStyleSheet(
            QStringLiteral("QScrollBar:vertical { width: %1px; margin: 0;"
                           " background: palette(window); }"
                           "QScrollBar::handle:vertical { min-height: 10px; margin: 1px;"
                           " border-radius: 3px; background: palette(mid); }"
                           "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical"
                           " { height: 0; }"
                           "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical"
                           " { background: none; }")
                .arg(extent));
    }
}

void LogBox::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu(event->pos());
    menu->setObjectName(objectName() + "_MENU");
    menu->addSeparator();
    QAction* copy_all = menu->addAction(tr("Copy All"));
    copy_all->setObjectName("copy_all");
    copy_all->setEnabled(!document()->isEmpty());
    connect(copy_all, &QAction::triggered, this,
            [this] { QGuiApplication::clipboard()->setText(toPlainText()); });
    QAction* save = menu->addAction(tr("Save As..."));
    save->setObjectName("save_as");
    save->setEnabled(!document()->isEmpty());
    connect(save, &QAction::triggered, this, [this] { save_as(); });
    menu->exec(event->globalPos());
    delete menu;
}

void LogBox::save_as() {
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Save the messages"), QStringLiteral("messages.txt"),
                                     tr("Text files (*.txt);;All files (*)"));
    if (path.isEmpty())
        return;  // the operator cancelled
    QString error;
    if (!save_text_file(path, toPlainText(), &error))
        QMessageBox::warning(this, tr("Save the messages"), error);
}

bool save_text_file(const QString& path, const QString& text, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        if (error != nullptr)
            *error = QObject::tr("Cannot write \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        if (error != nullptr)
            *error = QObject::tr("Cannot write \"%1\": %2").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}

}  // namespace veld::rte
