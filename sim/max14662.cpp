#include "sim/max14662.h"

#include "platform/mpsse/mpsse_vocabulary.h"
#include "sim/bit_order.h"

namespace veld::sim {

namespace {
bool bit(std::uint16_t v, int n) {
    return ((v >> n) & 1u) != 0;
}

}  // namespace

Max14662::Max14662(PinBus& bus) : bus_(&bus) {
    bus_->add_listener(this);
    bus_->drive(pins::SDI_BIT, dout_, 0);
}

Max14662::~Max14662() {
    detach();
}

void Max14662::detach() {
    if (bus_ == nullptr)
        return;
    if (powered_) {
        bus_->remove_listener(this);
        bus_->release(pins::SDI_BIT, 0);
    }
    bus_ = nullptr;
}

void Max14662::power_up(PinTime t) {
    sr_ = 0;
    switches_ = 0;
    clocks_ = 0;
    latch_count_ = 0;
    frame_clocks_ = 0;
    if (powered_)
        set_dout(false, t);
}

void Max14662::set_supply(bool on, PinTime t) {
    if (on == powered_ || bus_ == nullptr)
        return;
    powered_ = on;
    sr_ = 0;
    switches_ = 0;
    frame_clocks_ = 0;
    if (on) {
        // As at power-up: nothing latched, DOUT low, the lines heard again.
        bus_->add_listener(this);
        set_dout(false, t);
        return;
    }
    // Unheard and driving nothing, a part without supply is as good as not there.
    bus_->remove_listener(this);
    dout_ = false;
    bus_->release(pins::SDI_BIT, t);
}

void Max14662::set_dout(bool level, PinTime t) {
    dout_ = level;
    if (bus_ != nullptr)
        bus_->drive(pins::SDI_BIT, level, t);
}

std::uint16_t Max14662::watched_lines() const {
    return static_cast<std::uint16_t>((1u << pins::CS_SWITCH) | (1u << pins::SCK_BIT));
}

inline int Max14662::react(std::uint16_t before, std::uint16_t after) {
    constexpr auto kCs = static_cast<std::uint16_t>(1u << pins::CS_SWITCH);
    constexpr auto kSck = static_cast<std::uint16_t>(1u << pins::SCK_BIT);
    const auto moved = static_cast<std::uint16_t>(before ^ after);
    if ((moved & kCs) != 0) {
        if ((after & kCs) == 0) {
            // Selected: DOUT shows the bit the first rise will shift out.
            frame_clocks_ = 0;
            return bit(sr_, 7) ? 1 : 0;
        }
        if (latch_needs_whole_bytes && (frame_clocks_ == 0 || frame_clocks_ % 8 != 0))
            return -1;
        switches_ = sr_;
        ++latch_count_;
        if (on_latch)
            on_latch(switches_);
        return -1;
    }
    // Not selected, SCLK and DIN are ignored.
    if ((before & kCs) != 0 || (moved & kSck) == 0)
        return -1;
    if ((after & kSck) != 0) {
        // DIN as it stood before this instant: a change made together with the edge is late.
        sr_ = static_cast<std::uint8_t>((sr_ << 1) | (bit(before, pins::SDO_BIT) ? 1u : 0u));
        ++clocks_;
        ++frame_clocks_;
        return -1;
    }
    return bit(sr_, 7) ? 1 : 0;
}

std::uint16_t Max14662::driven_lines() const {
    return static_cast<std::uint16_t>(1u << pins::SDI_BIT);
}

void Max14662::on_levels(std::uint16_t before, std::uint16_t after, PinTime t, bool after_edge) {
    static_cast<void>(after_edge);  // the slave always sees levels as they were before an edge
    if (const int dout = react(before, after); dout >= 0)
        set_dout(dout != 0, t);
}

void Max14662::on_run(const PinChange* changes, std::size_t n, RunDrives& drives) {
    // A clocked byte: the same reactions as edge by edge, DOUT going to the run's record. The
    // registers are worked on in locals, put back around the rare changes react() takes.
    constexpr auto kCs = static_cast<std::uint16_t>(1u << pins::CS_SWITCH);
    constexpr auto kSck = static_cast<std::uint16_t>(1u << pins::SCK_BIT);
    constexpr auto kDin = static_cast<std::uint16_t>(1u << pins::SDO_BIT);
    std::uint8_t sr = sr_;
    unsigned rises = 0;  // rising edges taken since the counters were last brought up to date
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint16_t before = changes[i].before;
        const std::uint16_t after = changes[i].after;
        // Selected all through the change, SCLK moving: the common case, taken here at once.
        if (((before | after) & kCs) == 0 && ((before ^ after) & kSck) != 0) {
            if ((after & kSck) != 0) {
                sr = static_cast<std::uint8_t>((sr << 1) | ((before & kDin) != 0 ? 1u : 0u));
                ++rises;
            } else {
                const bool dout = (sr & 0x80u) != 0;
                dout_ = dout;
                drives.drive(i, pins::SDI_BIT, dout);
            }
            continue;
        }
        sr_ = sr;
        clocks_ += rises;
        frame_clocks_ += rises;
        rises = 0;
        const int dout = react(before, after);
        sr = sr_;
        if (dout >= 0) {
            dout_ = dout != 0;
            drives.drive(i, pins::SDI_BIT, dout_);
        }
    }
    sr_ = sr;
    clocks_ += rises;
    frame_clocks_ += rises;
}

PulseDrives Max14662::on_pulses(const ClockPulses& pulses) {
    constexpr auto kCs = static_cast<std::uint16_t>(1u << pins::CS_SWITCH);
    constexpr auto kDin = static_cast<std::uint16_t>(1u << pins::SDO_BIT);
    PulseDrives drives;
    // Not selected, SCLK and DIN are ignored.
    if ((pulses.levels & kCs) != 0)
        return drives;
    const unsigned n = pulses.bits;
    const auto all = static_cast<std::uint8_t>((1u << n) - 1u);
    // DIN as it stands just before each rising edge: the opening one when SCLK rests low.
    const bool rises_first = !pulses.rest;
    std::uint8_t din = (pulses.levels & kDin) != 0 ? all : 0;
    if (pulses.data == kDin)
        din = rises_first ? pulses.data_at_opening : pulses.data_at_closing;
    // The register with the bits to come behind it, the first in bit 7: after k rises the
    // register is bits 15 - k down to 8 - k, and bit 7 of it (DOUT after the next fall) bit
    // 15 - k.
    const unsigned window =
        (static_cast<unsigned>(sr_) << 8) | reverse_bits(static_cast<std::uint8_t>(din & all));
    const auto sr = static_cast<std::uint8_t>(window >> (8 - n));
    // DOUT falls after each pulse's rise when SCLK rests low (bit 14 - i of the window for
    // pulse i), before it when it rests high (bit 15 - i).
    const unsigned shown = rises_first ? (window >> 7) & 0xFFu : window >> 8;
    const auto douts =
        static_cast<std::uint8_t>(reverse_bits(static_cast<std::uint8_t>(shown)) & all);
    sr_ = sr;
    clocks_ += n;
    frame_clocks_ += n;
    dout_ = ((douts >> (n - 1)) & 1u) != 0;
    if (rises_first) {
        drives.after_closing = all;
        drives.closing_levels = douts;
    } else {
        drives.after_opening = all;
        drives.opening_levels = douts;
    }
    return drives;
}

}  // namespace veld::sim
