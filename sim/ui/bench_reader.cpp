/*
 * Copies bench state into plain values for the bench window: one row per bridge, the board view of
 * one bridge, and a traffic entry as a row with its bytes in hex. It reads only through the
 * bench's and bridges' getters.
 */
#include "sim/ui/bench_reader.h"

namespace veld::sim::ui {

const char* bridge_type_name(std::uint32_t type) {
    switch (type) {
        case FT_DEVICE_232H:
            return "FT232H";
        case FT_DEVICE_2232H:
            return "FT2232H";
        case FT_DEVICE_4232H:
            return "FT4232H";
        case FT_DEVICE_232R:
            return "FT232R";
        // Any type not listed here is shown as "other".
        default:
            return "other";
    }
}

std::vector<BridgeRow> read_bridges(const Bench& bench) {
    std::vector<BridgeRow> rows;
    for (const BridgeId id : bench.bridge_ids()) {
        const Bridge* b = bench.bridge(id);
        // An id with no bridge behind it gives no row.
        if (b == nullptr)
            continue;
        BridgeRow row;
        row.id = id;
        row.description = b->spec().description;
        row.serial = b->spec().serial;
        row.type = bridge_type_name(b->spec().type);
        row.plugged = b->plugged();
        row.carries_board = b->spec().board;
        // The bridge counts as open when any of its channels holds a nonzero handle.
        for (std::size_t c = 0; c < b->channel_count(); ++c) {
            if (b->channel(c).open_handle != 0)
                row.open = true;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

BoardView read_board(Bench& bench, BridgeId id) {
    BoardView v;
    const Bridge* b = bench.bridge(id);
    // Channel 0 is read below, so a bridge with no channels is shown as absent.
    if (b == nullptr || b->channel_count() == 0)
        return v;
    v.bridge_present = true;
    v.plugged = b->plugged();
    // An unplugged bridge has no power, and neither has the board on it.
    if (!v.plugged)
        return v;
    v.levels = bench.pin_levels(id);
    v.directions = b->channel(0).bus.directions();
    const std::optional<std::uint8_t> switches = bench.switch_state(id);
    const PrbsGenerator* gen = bench.generator(id);
    // Without a switch state or a generator the bridge carries no board; its levels and directions
    // are still shown.
    if (!switches || gen == nullptr)
        return v;
    v.carries_board = true;
    v.switch_powered = bench.switch_powered(id);
    v.switches = *switches;
    v.generator_resets = gen->resets();
    // A stopped generator shows as stopped even while held in reset.
    if (gen->stopped()) {
        v.generator = GeneratorRun::Stopped;
    } else if (gen->in_reset()) {
        v.generator = GeneratorRun::InReset;
    } else {
        v.generator =
            gen->pattern() == Pattern::Prbs15 ? GeneratorRun::Prbs15 : GeneratorRun::Prbs7;
    }
    return v;
}

TrafficRow traffic_row(const TrafficEntry& entry, Duration start) {
    TrafficRow row;
    row.seq = entry.seq;
    // Times are relative to the record's start: an entry 1.5 s after it gives t = 1.5.
    row.t = duration_to_seconds(entry.t - start);
    row.op = entry.op;
    row.status = entry.status;
    row.count = entry.done;
    row.fault = entry.fault;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // At most kTrafficBytesShown bytes, each as two digits, high nibble first (0x3C gives "3C"),
    // spaces between; 30 bytes show the first 24 followed by " ...".
    const std::size_t shown = std::min(entry.data.size(), kTrafficBytesShown);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0)
            row.bytes.push_back(' ');
        row.bytes.push_back(kDigits[entry.data[i] >> 4]);
        row.bytes.push_back(kDigits[entry.data[i] & 0x0F]);
    }
    if (entry.data.size() > shown)
        row.bytes.append(" ...");
    return row;
}

}  // namespace veld::sim::ui
