#include "sim/spi_pins.h"

#include <algorithm>

namespace veld::sim {

std::uint16_t PinBus::compute() const {
    const std::uint16_t floating = undriven_high_ ? 0xFFFF : 0x0000;
    const std::uint16_t outside =
        static_cast<std::uint16_t>((ext_value_ & ext_mask_) | (floating & ~ext_mask_));
    // An open-drain output with latch 1 lets go of the line, which then reads as an input.
    const std::uint16_t driving = static_cast<std::uint16_t>(dir_ & ~(open_drain_ & latch_));
    return static_cast<std::uint16_t>((latch_ & driving) | (outside & ~driving));
}

template <typename Call>
void PinBus::tell(Call call) {
    // Each pin change tells every listener, so the list is walked in place rather than copied.
    // A listener may remove itself (or another) meanwhile: removal then leaves a gap, closed
    // once the outermost walk is over; one added meanwhile hears from the next change on.
    ++walking_;
    const std::size_t n = listeners_.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (PinListener* l = listeners_[i])
            call(l);
    }
    if (--walking_ == 0 && gaps_) {
        gaps_ = false;
        listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), nullptr),
                         listeners_.end());
    }
}

void PinBus::update(PinTime t, bool after_edge) {
    if (notifying_) {
        // A listener reacting to this change (the switch moving DOUT on a falling SCK) makes
        // a change of its own: every listener sees the first one before the second.
        pending_ = true;
        pending_t_ = t;
        return;
    }
    notifying_ = true;
    for (;;) {
        const std::uint16_t before = levels_;
        const std::uint16_t after = compute();
        if (before != after) {
            levels_ = after;
            tell([&](PinListener* l) { l->on_levels(before, after, t, after_edge); });
        }
        if (!pending_)
            break;
        pending_ = false;
        t = pending_t_;
        after_edge = false;
    }
    notifying_ = false;
}

void PinBus::set_byte(int which, std::uint8_t value, std::uint8_t direction, PinTime t) {
    const int shift = which == 0 ? 0 : 8;
    const std::uint16_t mask = static_cast<std::uint16_t>(0xFFu << shift);
    latch_ = static_cast<std::uint16_t>((latch_ & ~mask) | (value << shift));
    dir_ = static_cast<std::uint16_t>((dir_ & ~mask) | (direction << shift));
    update(t, false);
}

void PinBus::set_latch(int bit, bool value, PinTime t, bool after_edge) {
    const std::uint16_t m = static_cast<std::uint16_t>(1u << bit);
    const auto latch = static_cast<std::uint16_t>(value ? (latch_ | m) : (latch_ & ~m));
    // The engine sets DO for every bit it clocks, mostly to the level it has: the levels only
    // change with the latch.
    if (latch == latch_)
        return;
    latch_ = latch;
    update(t, after_edge);
}

void PinBus::set_open_drain(std::uint16_t mask, PinTime t) {
    open_drain_ = mask;
    update(t, false);
}

void PinBus::drive(int bit, bool value, PinTime t) {
    const std::uint16_t m = static_cast<std::uint16_t>(1u << bit);
    // The switch drives DOUT again on every falling clock, mostly with the level it has.
    if ((ext_mask_ & m) != 0 && ((ext_value_ & m) != 0) == value)
        return;
    ext_mask_ |= m;
    ext_value_ = static_cast<std::uint16_t>(value ? (ext_value_ | m) : (ext_value_ & ~m));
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
    if (to <= from)
        return;
    tell([&](PinListener* l) { l->on_idle(from, to); });
}

void PinBus::add_listener(PinListener* l) {
    if (std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) {
        listeners_.push_back(l);
    }
}

void PinBus::remove_listener(PinListener* l) {
    if (walking_ > 0) {
        std::replace(listeners_.begin(), listeners_.end(), l, static_cast<PinListener*>(nullptr));
        gaps_ = true;
        return;
    }
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end());
}

}  // namespace veld::sim
