#include "board/switch_write_back.h"

#include <cstdint>
#include <optional>

#include "board/board_state.h"
#include "board/generator.h"
#include "board/switch_register.h"
#include "link/board_health.h"
#include "report/report.h"

bool write_switch_back() {
    const bool edgeMissed = g_board.edgeInDoubt != 0;
    const bool severalLost = switch_losses() > 1;
    begin_switch_write_back();
    const auto byte = static_cast<std::uint8_t>(g_board.switchRegister & 0xFF);
    // The switch shifts its old byte out while the new one shifts in.
    const std::optional<std::uint8_t> held = exchange_switch_byte(byte);
    if (!board_configured())
        return false;
    // Where the switch held the byte already, no output changed; the generator still needs its
    // reset where an edge of its inputs may have gone missing on the way.
    const bool switchMoved = !held.has_value() || *held != byte;
    const bool releases = (byte & kSwitchResetBit) == 0;
    const bool pulse = releases && (switchMoved || edgeMissed || severalLost);
    if (held.has_value()) {
        DbugFormat("Switch written back: it held %02x, %02x written%s.\n",
                   static_cast<unsigned>(*held), static_cast<unsigned>(byte),
                   pulse ? ", then a reset pulse" : "");
    } else {
        DbugFormat("Switch written back: %02x written, its former byte lost%s.\n",
                   static_cast<unsigned>(byte), pulse ? ", then a reset pulse" : "");
    }
    DbugOut();
    if (pulse)
        resetPulse();
    if (!board_configured())
        return false;
    g_board.edgeInDoubt = 0;
    switch_written_back();
    return true;
}
