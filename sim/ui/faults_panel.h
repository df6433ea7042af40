#pragma once
// Buttons that arm the common faults on the next bridge call the program makes, and stop the
// generator. Each fault fires once.

#include <QGroupBox>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/d2xx/d2xx.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace veld::sim::ui {

enum class FaultAction {
    FailWrite,           ///< the next FT_Write returns the chosen status
    FailRead,            ///< the next FT_Read returns the chosen status
    ShortRead,           ///< the next FT_Read delivers fewer bytes than asked
    StrayBytes,          ///< bytes nobody asked for wait in the receive queue
    BadCommand,          ///< the next call finds a bad-command reply (0xFA, opcode) waiting
    UnplugMidOperation,  ///< the bridge is pulled during the next call
    Flatline,            ///< the generator stops until the next reset
};

struct FaultRequest {
    FaultAction action = FaultAction::FailWrite;
    FT_STATUS status = FT_IO_ERROR;   ///< for FailWrite and FailRead
    std::uint32_t limit = 0;          ///< bytes a short read lets through
    std::vector<std::uint8_t> bytes;  ///< stray bytes
};

/// Longest run of stray bytes the panel arms at once.
inline constexpr std::size_t kMaxStrayBytes = 64;

/// Reads hexadecimal bytes separated by blanks or commas ("AA 55", "0xfa,0x10").
/// @return nothing for an empty, malformed or over-long text.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> parse_hex_bytes(const QString& text);

class FaultsPanel final : public QGroupBox {
    Q_OBJECT
  public:
    explicit FaultsPanel(QWidget* parent = nullptr);
    /// Shows how many armed faults have not fired yet.
    void show_pending(std::size_t pending);

  Q_SIGNALS:
    void inject(const veld::sim::ui::FaultRequest& request);
    void clear_requested();

  private:
    void request(FaultAction action);

    QComboBox* status_ = nullptr;
    QSpinBox* limit_ = nullptr;
    QLineEdit* stray_ = nullptr;
    QLabel* pending_ = nullptr;
};

}  // namespace veld::sim::ui
