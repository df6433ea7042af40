#pragma once
// What the Virtual bench window shows, copied out of the virtual board in one place, so that
// the widgets draw plain values and never reach into the board themselves.

#include <cstdint>
#include <string>
#include <vector>

namespace veld::sim::ui {

struct BridgeRow {
    int id = 0;               ///< the bench's identifier of the bridge
    std::string description;  ///< USB description string
    std::string serial;       ///< serial number
    std::string type;         ///< "FT232H", ...
    bool plugged = false;     ///< attached to the bus
    bool carries_board = false;
    bool open = false;  ///< a handle of this process is open on it
};

enum class GeneratorRun { InReset, Prbs7, Prbs15, Stopped };

/// The board on the watched bridge: switch, generator and the bridge's sixteen lines.
struct BoardView {
    bool bridge_present = false;  ///< a bridge is watched at all
    bool plugged = false;         ///< it is plugged in, so it and its board have power
    bool carries_board = false;
    bool switch_powered = false;  ///< the board's switch side has its supply
    std::uint8_t switches = 0;    ///< latched switch outputs, bit n = SW(n+1)
    GeneratorRun generator = GeneratorRun::InReset;
    std::uint64_t generator_resets = 0;  ///< reset assertions since power-up
    std::uint16_t levels = 0;            ///< ADBUS0-7 in bits 0-7, ACBUS0-7 in bits 8-15
    std::uint16_t directions = 0;        ///< 1 = output

    bool operator==(const BoardView&) const = default;
};

/// @return why the bridge's lines cannot be shown, or nullptr when they can.
[[nodiscard]] inline const char* lines_absence(const BoardView& v) {
    if (!v.bridge_present)
        return "no bridge";
    return v.plugged ? nullptr : "unplugged";
}

/// @return why the switch and the generator cannot be shown, or nullptr when they can.
[[nodiscard]] inline const char* board_absence(const BoardView& v) {
    if (const char* why = lines_absence(v))
        return why;
    if (!v.carries_board)
        return "no board on this bridge";
    return v.switch_powered ? nullptr : "the switch side has no supply";
}

struct TrafficRow {
    std::uint64_t seq = 0;  ///< place in the traffic record
    double t = 0;           ///< seconds on the program's clock
    std::string op;         ///< "FT_Write", ...
    std::uint32_t status = 0;
    std::string bytes;        ///< bytes written or read, as hex; may be cut short
    std::uint32_t count = 0;  ///< bytes moved
    std::string fault;        ///< faults injected into the call, or empty
};

}  // namespace veld::sim::ui
