/*
 * Turns fault button clicks into FaultRequest values emitted through inject; this panel does not
 * arm anything itself. Each request carries the clicked action, the chosen status and the
 * short-read limit, and for stray bytes also the parsed bytes. parse_hex_bytes validates the
 * stray-bytes text; when it fails, the field is marked and nothing is emitted. show_pending only
 * relabels whatever count it is given.
 */
#include "sim/ui/faults_panel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>

namespace veld::sim::ui {

// Splits on any run of blanks or commas and drops empty pieces. Each piece may start with 0x or 0X
// and must then have one or two hex digits. For example, "0xfa,1" gives {0xFA, 0x01}, while "100"
// or a bare "0x" rejects the whole text.
std::optional<std::vector<std::uint8_t>> parse_hex_bytes(const QString& text) {
    const QStringList words = text.split(QRegularExpression("[\\s,]+"), Qt::SkipEmptyParts);
    // Empty text, or more than kMaxStrayBytes pieces, gives nothing rather than a partial list.
    if (words.isEmpty() || static_cast<std::size_t>(words.size()) > kMaxStrayBytes)
        return {};
    std::vector<std::uint8_t> bytes;
    for (QString w : words) {
        if (w.startsWith("0x", Qt::CaseInsensitive))
            w = w.mid(2);
        if (w.isEmpty() || w.size() > 2)
            return {};
        bool ok = false;
        const uint value = w.toUInt(&ok, 16);
        if (!ok)
            return {};
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

FaultsPanel::FaultsPanel(QWidget* parent) : QGroupBox(tr("Faults (next call, once)"), parent) {
    setObjectName("faults_panel");
    auto* grid = new QGridLayout(this);

    status_ = new QComboBox(this);
    status_->setObjectName("fault_status");
    // Adds one item for each status value from FT_INVALID_HANDLE to FT_DEVICE_LIST_NOT_READY
    // inclusive. Each item is labelled with its number and FT_StatusName, and carries the number
    // as data that request() reads back.
    for (FT_STATUS s = FT_INVALID_HANDLE; s <= FT_DEVICE_LIST_NOT_READY; ++s) {
        status_->addItem(QString("%1 %2").arg(s).arg(FT_StatusName(s)), s);
    }
    // Starts on FT_IO_ERROR, the same status FaultRequest defaults to.
    status_->setCurrentIndex(status_->findData(FT_IO_ERROR));
    limit_ = new QSpinBox(this);
    limit_->setObjectName("short_read_limit");
    limit_->setRange(0, 65535);
    limit_->setSuffix(tr(" bytes"));
    limit_->setToolTip(tr("Bytes the short read lets through"));
    stray_ = new QLineEdit("AA 55", this);
    stray_->setObjectName("stray_bytes");
    stray_->setToolTip(tr("Hexadecimal bytes, e.g. AA 55"));

    // Builds a named button whose click calls request with its own action. The action is captured
    // by value, so each button keeps the action it was made with.
    auto button = [this](const char* name, const QString& text, FaultAction action) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, [this, action] { request(action); });
        return b;
    };
    grid->addWidget(new QLabel(tr("Status"), this), 0, 0);
    grid->addWidget(status_, 0, 1);
    grid->addWidget(button("fail_write_button", tr("Fail next FT_Write"), FaultAction::FailWrite),
                    0, 2);
    grid->addWidget(button("fail_read_button", tr("Fail next FT_Read"), FaultAction::FailRead), 0,
                    3);
    grid->addWidget(new QLabel(tr("Let through"), this), 1, 0);
    grid->addWidget(limit_, 1, 1);
    grid->addWidget(button("short_read_button", tr("Short read"), FaultAction::ShortRead), 1, 2);
    grid->addWidget(button("bad_command_button", tr("Bad-command reply"), FaultAction::BadCommand),
                    1, 3);
    grid->addWidget(new QLabel(tr("Bytes"), this), 2, 0);
    grid->addWidget(stray_, 2, 1);
    grid->addWidget(button("stray_button", tr("Stray bytes"), FaultAction::StrayBytes), 2, 2);
    grid->addWidget(
        button("unplug_mid_button", tr("Unplug during next call"), FaultAction::UnplugMidOperation),
        2, 3);
    grid->addWidget(button("flatline_button", tr("Flatline generator"), FaultAction::Flatline), 3,
                    2);
    auto* clear = new QPushButton(tr("Disarm all"), this);
    clear->setObjectName("clear_faults_button");
    connect(clear, &QPushButton::clicked, this, &FaultsPanel::clear_requested);
    grid->addWidget(clear, 3, 3);
    pending_ = new QLabel(this);
    pending_->setObjectName("faults_pending");
    grid->addWidget(pending_, 3, 0, 1, 2);
    show_pending(0);
}

void FaultsPanel::show_pending(std::size_t pending) {
    // A count of zero reads "no fault armed"; any other count reads as "N armed".
    pending_->setText(pending == 0 ? tr("no fault armed") : tr("%1 armed").arg(pending));
}

void FaultsPanel::request(FaultAction action) {
    FaultRequest r;
    r.action = action;
    // Status and limit are copied from the controls for every action, so every request carries
    // them, whether or not its action uses them.
    r.status = static_cast<FT_STATUS>(status_->currentData().toUInt());
    r.limit = static_cast<std::uint32_t>(limit_->value());
    if (action == FaultAction::StrayBytes) {
        const std::optional<std::vector<std::uint8_t>> bytes = parse_hex_bytes(stray_->text());
        // On bad text the field turns pink, its tooltip names the byte limit, and no request is
        // emitted.
        if (!bytes) {
            stray_->setStyleSheet("background: #ffd0d0");
            stray_->setToolTip(
                tr("Not hexadecimal bytes: write e.g. AA 55 (at most %1)").arg(kMaxStrayBytes));
            return;
        }
        // Valid text clears the mark and restores the usual tooltip, undoing any earlier failure.
        stray_->setStyleSheet(QString());
        stray_->setToolTip(tr("Hexadecimal bytes, e.g. AA 55"));
        r.bytes = *bytes;
    }
    Q_EMIT inject(r);
}

}  // namespace veld::sim::ui
