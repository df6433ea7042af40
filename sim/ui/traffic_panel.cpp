#include "sim/ui/traffic_panel.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/d2xx/d2xx.h"
#include "platform/rte/qt/log_box.h"

namespace veld::sim::ui {

QString traffic_line(const TrafficRow& row) {
    QString line =
        QString::asprintf("%6llu %11.6f  %-24s %-20s", static_cast<unsigned long long>(row.seq),
                          row.t, row.op.c_str(), FT_StatusName(row.status));
    if (row.count > 0 || !row.bytes.empty()) {
        line += QString::asprintf(" %5u  ", row.count);
        line += QString::fromStdString(row.bytes);
    }
    if (!row.fault.empty())
        line += QString("   [fault: %1]").arg(QString::fromStdString(row.fault));
    return line;
}

TrafficPanel::TrafficPanel(QWidget* parent) : QGroupBox(tr("Traffic"), parent) {
    setObjectName("traffic_panel");
    auto* column = new QVBoxLayout(this);
    text_ = new QPlainTextEdit(this);
    text_->setObjectName("traffic_tail");
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Nothing here is typed: an undo history would keep every line ever shown and dropped.
    text_->setUndoRedoEnabled(false);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text_->setMinimumHeight(160);
    total_ = new QLabel(this);
    total_->setObjectName("traffic_total");
    // The tail, its scroll bar and the count change on nearly every refresh. Filled, they
    // hide the group box behind them, which is then not drawn again each time.
    text_->setAutoFillBackground(true);
    total_->setAutoFillBackground(true);
    column->addWidget(text_, 1);
    column->addWidget(total_);
    append({}, 0);
}

void TrafficPanel::append(const std::vector<TrafficRow>& rows, std::uint64_t total) {
    QScrollBar* bar = text_->verticalScrollBar();
    // Follow the tail only while the user has not scrolled back to read.
    const bool at_end = bar->value() == bar->maximum();
    // One append for the whole batch: the text is laid out once, not once a line, so a
    // refresh during the diagnostic's burst of calls stays short. Only the lines the tail
    // keeps are built.
    const std::size_t first = rows.size() > static_cast<std::size_t>(kTrafficTailLines)
                                  ? rows.size() - kTrafficTailLines
                                  : 0;
    if (first < rows.size()) {
        QStringList lines;
        lines.reserve(static_cast<qsizetype>(rows.size() - first));
        for (std::size_t i = first; i < rows.size(); ++i)
            lines.append(traffic_line(rows[i]));
        text_->appendPlainText(lines.join('\n'));
        drop_oldest_beyond_tail();
    }
    if (at_end)
        bar->setValue(bar->maximum());
    total_->setText(tr("%1 calls recorded").arg(total));
}

int TrafficPanel::lines_in_view() const {
    return std::max(1,
                    text_->viewport()->height() / std::max(1, text_->fontMetrics().lineSpacing()));
}

void TrafficPanel::drop_oldest_beyond_tail() {
    // Not the edit's own block limit: it drops old lines by moving a cursor over them, which
    // lays out every line it passes (most of the refresh during the diagnostic), and it turns
    // the undo history off behind one's back.
    QTextDocument* doc = text_->document();
    const int excess = doc->blockCount() - kTrafficTailLines;
    if (excess > 0)
        veld::rte::remove_text_front(*doc, doc->findBlockByNumber(excess).position());
}

}  // namespace veld::sim::ui
