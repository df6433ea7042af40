#include "sim/spi_pins.h"

#include <algorithm>
#include <bit>

namespace veld::sim {

template <typename Call>
void PinBus::tell(Call call) {
    // Each pin change tells every listener, so the list is walked in place rather than copied.
    // A listener may remove itself (or another) meanwhile: removal then leaves a gap, closed
    // once the outermost walk is over; one added meanwhile hears from the next change on.
    ++walking_;
    const std::size_t n = listeners_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Listening& l = listeners_[i];
        if (l.listener != nullptr)
            call(l);
    }
    if (--walking_ == 0 && gaps_)
        close_gaps();
}

void PinBus::close_gaps() {
    gaps_ = false;
    std::erase_if(listeners_, [](const Listening& l) { return l.listener == nullptr; });
}

void PinBus::update(PinTime t, bool after_edge) {
    if (notifying_) {
        // A listener reacting to this change (the switch moving DOUT on a falling SCK) makes
        // a change of its own: every listener sees the first one before the second.
        pending_ = true;
        pending_t_ = t;
        return;
    }
    std::uint16_t after = compute();
    if (after == levels_)
        return;
    notifying_ = true;
    for (;;) {
        const std::uint16_t before = levels_;
        levels_ = after;
        // Most changes are the clocked data and DOUT, which only a trace writer watches.
        if (const auto changed = static_cast<std::uint16_t>((before ^ after) & watched_);
            changed != 0) {
            tell([&](const Listening& l) {
                if ((l.watched & changed) != 0)
                    l.listener->on_levels(before, after, t, after_edge);
            });
        }
        if (!pending_)
            break;
        pending_ = false;
        t = pending_t_;
        after_edge = false;
        after = compute();
        if (after == levels_)
            break;
    }
    notifying_ = false;
}

void PinBus::set_byte(int which, std::uint8_t value, std::uint8_t direction, PinTime t) {
    const int shift = which == 0 ? 0 : 8;
    const std::uint16_t mask = static_cast<std::uint16_t>(0xFFu << shift);
    const auto latch = static_cast<std::uint16_t>((latch_ & ~mask) | (value << shift));
    const auto dir = static_cast<std::uint16_t>((dir_ & ~mask) | (direction << shift));
    // Hosts repeat the select commands with what the lines already have: with latches and
    // directions as they were, the levels are too, unless a change is being told (whose
    // pending time a repeat still moves).
    if (latch == latch_ && dir == dir_ && !notifying_)
        return;
    latch_ = latch;
    dir_ = dir;
    update(t, false);
}

void PinBus::set_open_drain(std::uint16_t mask, PinTime t) {
    open_drain_ = mask;
    update(t, false);
}

void PinBus::release(int bit, PinTime t) {
    ext_mask_ = static_cast<std::uint16_t>(ext_mask_ & ~(1u << bit));
    update(t, false);
}

void PinBus::set_undriven_level(bool high, PinTime t) {
    undriven_high_ = high;
    update(t, false);
}

void PinBus::power_up(PinTime t) {
    latch_ = 0;
    dir_ = 0;
    open_drain_ = 0;
    update(t, false);
}

void PinBus::idle(PinTime from, PinTime to) {
    if (to <= from || !idle_heard_)
        return;
    tell([&](const Listening& l) {
        if (l.idle)
            l.listener->on_idle(from, to);
    });
}

void PinBus::add_listener(PinListener* l) {
    const bool there = std::any_of(listeners_.begin(), listeners_.end(),
                                   [l](const Listening& x) { return x.listener == l; });
    if (there)
        return;
    const bool runs = l->takes_runs();
    listeners_.push_back(Listening{l, l->watched_lines(), runs, runs && l->takes_pulses(),
                                   runs ? l->driven_lines() : std::uint16_t{0}, l->hears_idle()});
    listeners_changed();
}

void PinBus::remove_listener(PinListener* l) {
    for (Listening& x : listeners_) {
        if (x.listener == l) {
            x.listener = nullptr;
            gaps_ = true;
        }
    }
    listeners_changed();
    if (walking_ == 0 && gaps_)
        close_gaps();
}

void PinBus::listeners_changed() {
    watched_ = 0;
    watched_one_by_one_ = 0;
    watched_in_runs_ = 0;
    driven_in_runs_ = 0;
    idle_heard_ = false;
    pulse_taker_ = nullptr;
    pulse_watched_ = 0;
    pulse_driven_ = 0;
    int run_takers = 0;
    for (const Listening& x : listeners_) {
        if (x.listener == nullptr)
            continue;
        watched_ |= x.watched;
        idle_heard_ = idle_heard_ || x.idle;
        if (x.takes_runs) {
            watched_in_runs_ |= x.watched;
            driven_in_runs_ |= x.drives;
            ++run_takers;
            if (x.takes_pulses && std::popcount(x.drives) <= 1) {
                pulse_taker_ = x.listener;
                pulse_watched_ = x.watched;
                pulse_driven_ = x.drives;
            }
        } else {
            watched_one_by_one_ |= x.watched;
        }
    }
    if (run_takers > 1) {
        // Pulses are told to one listener only.
        pulse_taker_ = nullptr;
        pulse_watched_ = 0;
        pulse_driven_ = 0;
    }
}

bool PinBus::runs_whole(std::uint16_t lines) const {
    // Whole, a run tells nobody of what the listeners drive in answer, and each listener that
    // takes runs sees the others' answers only afterwards: so none may watch those lines, nor
    // drive a line the run moves; and a run started from inside a change keeps the order.
    const auto seen = static_cast<std::uint16_t>(lines | driven_in_runs_);
    return !notifying_ && (watched_one_by_one_ & seen) == 0 &&
           (watched_in_runs_ & driven_in_runs_) == 0 && (driven_in_runs_ & lines) == 0;
}

std::uint8_t PinBus::clock(const ClockRun& run) {
    auto lines = static_cast<std::uint16_t>(1u << run.sck);
    if (run.out_at != ClockRun::Place::None)
        lines |= static_cast<std::uint16_t>(1u << run.out_line);
    if (run.lead)
        lines |= static_cast<std::uint16_t>(1u << run.lead_line);
    if (run.tail)
        lines |= static_cast<std::uint16_t>(1u << run.tail_line);
    if (!runs_whole(lines))
        return clock_edge_by_edge(run);
    return runs_as_pulses(run, lines) ? clock_pulses(run) : clock_whole(run);
}

bool PinBus::runs_as_pulses(const ClockRun& run, std::uint16_t lines) const {
    // Pulses carry no latch set before or after the bits, and one data line apart from the
    // clock; the listener that takes them watches no line the run moves but the clock, and no
    // one else watches one.
    const auto sck = static_cast<std::uint16_t>(1u << run.sck);
    if (run.lead || run.tail || run.bits == 0 || ((latch_ & sck) != 0) != run.rest)
        return false;
    if (run.out_at != ClockRun::Place::None && run.out_line == run.sck)
        return false;
    if (run.look_at != ClockRun::Place::None && run.look_line == run.sck)
        return false;
    const auto others = static_cast<std::uint16_t>(watched_in_runs_ & ~pulse_watched_);
    if ((others & lines) != 0 || (pulse_watched_ & lines & ~sck) != 0)
        return false;
    // Each latch set of the clock must move its level: an output that drives both levels,
    // or an open-drain one that floats to a high level.
    const bool moves = ((clock_level(true) ^ clock_level(false)) & sck) != 0;
    return moves;
}

std::uint8_t PinBus::clock_edge_by_edge(const ClockRun& run) {
    using Place = ClockRun::Place;
    std::uint8_t taken = 0;
    unsigned k = 0;
    auto look = [&] {
        const bool v = run.look_latch ? latch(run.look_line) : level(run.look_line);
        taken = static_cast<std::uint8_t>(taken | ((v ? 1u : 0u) << k++));
    };
    PinTime t = run.start;
    if (run.lead)
        set_latch(run.lead_line, run.lead_value, t);
    const unsigned bits = std::min(run.bits, 8u);
    for (unsigned i = 0; i < bits; ++i) {
        const bool bit = ((run.out_bits >> i) & 1u) != 0;
        if (run.out_at == Place::Start)
            set_latch(run.out_line, bit, t, i > 0 && run.start_after_edge);
        const PinTime t_open = t + run.half;
        const PinTime t_close = t_open + run.half;
        if (run.out_at == Place::BeforeOpening)
            set_latch(run.out_line, bit, t_open);
        if (run.look_at == Place::BeforeOpening)
            look();
        set_latch(run.sck, !run.rest, t_open);
        if (run.look_at == Place::AfterOpening)
            look();
        if (run.out_at == Place::AfterOpening)
            set_latch(run.out_line, bit, t_open, true);
        if (run.look_at == Place::BeforeClosing)
            look();
        set_latch(run.sck, run.rest, t_close);
        if (run.look_at == Place::AfterClosing)
            look();
        t = t_close + run.pause;
    }
    if (run.tail)
        set_latch(run.tail_line, run.tail_value, t);
    return taken;
}

std::uint8_t PinBus::clock_whole(const ClockRun& run) {
    using Place = ClockRun::Place;
    ++whole_runs_;
    // First the run's own changes, with the outside as it stood, listing those a listener
    // that takes runs watches; the looks wait for what the listeners drive meanwhile, known
    // once they have had the changes.
    struct Look {
        std::size_t changes;    ///< listed changes made before it
        std::uint16_t latches;  ///< the latches then
    };
    PinChange changes[RunDrives::kMaxChanges];
    Look looks[8];
    std::size_t nchanges = 0;
    std::size_t nlooks = 0;
    std::uint16_t levels = levels_;
    std::uint16_t latch = latch_;
    std::uint16_t moved = 0;
    const std::uint16_t listed = watched_in_runs_;
    // compute() with what stays put through the run taken out: one of two levels per line.
    const std::uint16_t level_high = clock_level(true);
    const std::uint16_t level_low = clock_level(false);
    auto set = [&](std::uint8_t line, bool value) {
        const auto m = static_cast<std::uint16_t>(1u << line);
        const auto next = static_cast<std::uint16_t>(value ? (latch | m) : (latch & ~m));
        if (next == latch)
            return;
        latch = next;
        const auto after =
            static_cast<std::uint16_t>((levels & ~m) | ((value ? level_high : level_low) & m));
        const auto changed = static_cast<std::uint16_t>(levels ^ after);
        if ((changed & listed) != 0)
            changes[nchanges++] = PinChange{levels, after};
        moved |= changed;
        levels = after;
    };
    auto look = [&] { looks[nlooks++] = Look{nchanges, latch}; };
    if (run.lead)
        set(run.lead_line, run.lead_value);
    const unsigned bits = std::min(run.bits, 8u);
    for (unsigned i = 0; i < bits; ++i) {
        const bool bit = ((run.out_bits >> i) & 1u) != 0;
        if (run.out_at == Place::Start || run.out_at == Place::BeforeOpening)
            set(run.out_line, bit);
        if (run.look_at == Place::BeforeOpening)
            look();
        set(run.sck, !run.rest);
        if (run.look_at == Place::AfterOpening)
            look();
        if (run.out_at == Place::AfterOpening)
            set(run.out_line, bit);
        if (run.look_at == Place::BeforeClosing)
            look();
        set(run.sck, run.rest);
        if (run.look_at == Place::AfterClosing)
            look();
    }
    if (run.tail)
        set(run.tail_line, run.tail_value);
    latch_ = latch;

    RunDrives drives;
    if (nchanges > 0) {
        tell([&](const Listening& l) {
            if (l.takes_runs && (l.watched & moved) != 0)
                l.listener->on_run(changes, nchanges, drives);
        });
    }

    std::uint8_t taken = 0;
    std::uint32_t left = drives.touched_;
    std::uint16_t ext_mask = ext_mask_;
    std::uint16_t ext_value = ext_value_;
    auto apply_until = [&](std::size_t upto) {
        while (left != 0) {
            const auto i = static_cast<std::size_t>(std::countr_zero(left));
            if (i >= upto)
                return;
            left &= left - 1;
            const RunDrives::Driven& d = drives.after_[i];
            ext_mask |= d.mask;
            ext_value = static_cast<std::uint16_t>((ext_value & ~d.mask) | (d.value & d.mask));
        }
    };
    for (std::size_t j = 0; j < nlooks; ++j) {
        const Look& l = looks[j];
        apply_until(l.changes);
        const std::uint16_t seen =
            run.look_latch ? l.latches : compute(l.latches, ext_mask, ext_value);
        taken = static_cast<std::uint8_t>(taken | (((seen >> run.look_line) & 1u) << j));
    }
    apply_until(nchanges);
    ext_mask_ = ext_mask;
    ext_value_ = ext_value;
    levels_ = compute();
    return taken;
}

void PinBus::answers_at_looks(ClockRun::Place at, const PulseDrives& drives, std::uint8_t all,
                              std::uint8_t& driven, std::uint8_t& levels) {
    using Place = ClockRun::Place;
    // Between one look and the next come two edges, each with its answer or none: the later
    // answer of the two holds at the look, else the earlier, else what the look before saw.
    const std::uint8_t a = drives.after_opening;
    const std::uint8_t av = drives.opening_levels;
    const std::uint8_t c = drives.after_closing;
    const std::uint8_t cv = drives.closing_levels;
    unsigned first = 0;
    unsigned first_v = 0;
    unsigned second = 0;
    unsigned second_v = 0;
    switch (at) {
        case Place::BeforeOpening:  // after the previous pulse's opening and closing edges
            first = a << 1u;
            first_v = av << 1u;
            second = c << 1u;
            second_v = cv << 1u;
            break;
        case Place::AfterOpening:
        case Place::BeforeClosing:  // after the previous closing edge and this opening edge
            first = c << 1u;
            first_v = cv << 1u;
            second = a;
            second_v = av;
            break;
        default:  // after this pulse's opening and closing edges
            first = a;
            first_v = av;
            second = c;
            second_v = cv;
            break;
    }
    const auto hit = static_cast<std::uint8_t>((first | second) & all);
    auto seen =
        static_cast<std::uint8_t>(((second & second_v) | (first & ~second & first_v)) & all);
    auto with = hit;
    // Looks with no answer before them keep what the one before saw; the first, the outside
    // as the run began (driven and levels, all or none, on entry).
    for (auto miss = static_cast<std::uint8_t>(~hit & all); miss != 0; miss &= miss - 1u) {
        const int i = std::countr_zero(miss);
        const unsigned before_with = i == 0 ? driven & 1u : (with >> (i - 1)) & 1u;
        const unsigned before_seen = i == 0 ? levels & 1u : (seen >> (i - 1)) & 1u;
        with = static_cast<std::uint8_t>(with | (before_with << i));
        seen = static_cast<std::uint8_t>(seen | (before_seen << i));
    }
    driven = with;
    levels = seen;
}

std::uint8_t PinBus::clock_pulses(const ClockRun& run) {
    using Place = ClockRun::Place;
    ++pulse_runs_;
    const unsigned bits = std::min(run.bits, 8u);
    const auto all = static_cast<std::uint8_t>((1u << bits) - 1u);
    const std::uint16_t level_high = clock_level(true);
    const std::uint16_t level_low = clock_level(false);
    const bool writes = run.out_at != Place::None;
    const auto out = static_cast<std::uint16_t>(1u << run.out_line);
    // The data line's latch before each opening edge and after it, pulse i in bit i: data set
    // after the opening edge shows there only from the next pulse on.
    std::uint8_t out_before = 0;
    std::uint8_t out_after = 0;
    if (writes) {
        out_after = static_cast<std::uint8_t>(run.out_bits & all);
        out_before = out_after;
        if (run.out_at == Place::AfterOpening) {
            const unsigned first = (latch_ & out) != 0 ? 1u : 0u;
            out_before = static_cast<std::uint8_t>(((out_after << 1) | first) & all);
        }
    }

    PulseDrives drives;
    PinListener* taker = (pulse_watched_ & (1u << run.sck)) != 0 ? pulse_taker_ : nullptr;
    const std::uint16_t driven = pulse_driven_;  // the taker's, also should it leave meanwhile
    if (taker != nullptr) {
        // The data line's level for a latch mask: it follows the latch, unless it is an input
        // (or a floating open-drain output) that shows the outside either way.
        auto level = [&](std::uint8_t latches) {
            const bool high = (level_high & out) != 0;
            const bool low = (level_low & out) != 0;
            return static_cast<std::uint8_t>(high ? (low ? all : latches) : 0u);
        };
        ClockPulses p;
        p.levels = levels_;
        p.rest = run.rest;
        p.bits = bits;
        if (writes) {
            p.data = out;
            p.data_at_opening = level(out_before);
            p.data_at_closing = level(out_after);
        }
        drives = taker->on_pulses(p);
        drives.after_opening &= all;
        drives.after_closing &= all;
        if (driven == 0)
            drives = PulseDrives{};
    }

    // The looks, each at its place in its pulse.
    std::uint8_t taken = 0;
    if (run.look_at != Place::None) {
        const auto look = static_cast<std::uint16_t>(1u << run.look_line);
        const bool before_opening = run.look_at == Place::BeforeOpening;
        std::uint8_t latched = (latch_ & look) != 0 ? all : 0;
        if (writes && run.out_line == run.look_line)
            latched = before_opening ? out_before : out_after;
        std::uint8_t seen = latched;
        if (!run.look_latch) {
            // What the outside drives at each look: what it drove as the run began, then the
            // taker's last answer before the look.
            std::uint8_t ext_mask = (ext_mask_ & look) != 0 ? all : 0;
            std::uint8_t ext_value = (ext_value_ & look) != 0 ? all : 0;
            if ((driven & look) != 0 && (drives.after_opening | drives.after_closing) != 0)
                answers_at_looks(run.look_at, drives, all, ext_mask, ext_value);
            // compute() for the one line, per look.
            const std::uint8_t floating = undriven_high_ ? all : 0;
            const auto outside =
                static_cast<std::uint8_t>((ext_value & ext_mask) | (floating & ~ext_mask));
            std::uint8_t driving = (dir_ & look) != 0 ? all : 0;
            if ((open_drain_ & look) != 0)
                driving = static_cast<std::uint8_t>(driving & ~latched);
            seen = static_cast<std::uint8_t>((latched & driving) | (outside & ~driving));
        }
        taken = static_cast<std::uint8_t>(seen & all);
    }

    // The lines as the run leaves them: the clock at rest, the data at its last bit, the
    // outside with the taker's last answer.
    if (writes) {
        const bool last = ((out_after >> (bits - 1)) & 1u) != 0;
        latch_ = static_cast<std::uint16_t>(last ? (latch_ | out) : (latch_ & ~out));
    }
    if (const unsigned answered = drives.after_opening | drives.after_closing; answered != 0) {
        const auto m = static_cast<std::uint8_t>(1u << (std::bit_width(answered) - 1));
        const bool value = (drives.after_closing & m) != 0 ? (drives.closing_levels & m) != 0
                                                           : (drives.opening_levels & m) != 0;
        ext_mask_ |= driven;
        ext_value_ =
            static_cast<std::uint16_t>(value ? (ext_value_ | driven) : (ext_value_ & ~driven));
    }
    levels_ = compute();
    return taken;
}

}  // namespace veld::sim
