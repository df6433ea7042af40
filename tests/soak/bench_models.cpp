/*
 * Maps each soak model to its text name and back, and shapes the shared bench() for that model.
 * set_up_bench adds a second board, busy_usb delays the D2XX answers, and come_back_refused and
 * end_refusal move a board into and out of the held-elsewhere or no-access state that refused
 * reports. Every function acts on the one bench(), so they see each other's changes.
 */
#include "tests/soak/bench_models.h"

#include "tests/soak/soak_door.h"

namespace veld::soak {

namespace {

struct Named {
    Model model;
    const char* name;
};

// Both lookups scan this table. A model left out of it gets "?" from model_name, and no name maps
// back to it.
constexpr Named kNames[] = {
    {Model::LiveBoard, "live-board"},     {Model::FlatLine, "flat-line"},
    {Model::SecondBoard, "second-board"}, {Model::HeldElsewhere, "held-elsewhere"},
    {Model::NoAccess, "no-access"},
};

}  // namespace

const char* model_name(Model model) {
    for (const Named& n : kNames) {
        if (n.model == model)
            return n.name;
    }
    return "?";
}

std::optional<Model> model_named(std::string_view name) {
    for (const Named& n : kNames) {
        if (name == n.name)
            return n.model;
    }
    return std::nullopt;
}

// Only SecondBoard changes the bench. The new bridge sets just its serial, and the id add_bridge
// returns is not kept.
void set_up_bench(Model model) {
    if (model != Model::SecondBoard)
        return;
    sim::BridgeSpec second;
    second.serial = "TW8170B2";
    static_cast<void>(bench().add_bridge(second));
}

void busy_usb(std::uint64_t seed) {
    using std::chrono::microseconds;
    // Starts from the current options so that only usb_delay changes.
    sim::BenchOptions o = bench().options();
    o.usb_delay = sim::TransferDelayRule{.fixed = microseconds(125),
                                         .random = microseconds(500),
                                         .late_chance = 0.02,
                                         .late = std::chrono::milliseconds(6),
                                         .seed = seed};
    bench().set_options(o);
}

std::vector<sim::BridgeId> boards() {
    std::vector<sim::BridgeId> found;
    for (const sim::BridgeId id : bench().bridge_ids()) {
        if (const sim::Bridge* b = bench().bridge(id); b != nullptr && b->spec().board)
            found.push_back(id);
    }
    return found;
}

// The board is unplugged before the flag is set, so it comes back already refused when plugged in
// again.
void come_back_refused(Model model, sim::BridgeId board) {
    bench().unplug(board);
    if (model == Model::HeldElsewhere)
        bench().set_open_elsewhere(board, true);
    if (model == Model::NoAccess)
        bench().set_no_access(board, true);
    bench().plug(board);
}

// NoAccess also needs a replug, as the header's board plugged in again. HeldElsewhere only clears
// its flag.
void end_refusal(Model model, sim::BridgeId board) {
    if (model == Model::HeldElsewhere)
        bench().set_open_elsewhere(board, false);
    if (model == Model::NoAccess) {
        bench().set_no_access(board, false);
        bench().replug(board);
    }
}

// An id with no bridge counts as not refused.
bool refused(sim::BridgeId board) {
    const sim::Bridge* b = bench().bridge(board);
    return b != nullptr && (b->spec().open_elsewhere || b->spec().no_access);
}

}  // namespace veld::soak
