#pragma once
// How long FTDI's driver takes to bring an answer from the chip into the queue that
// FT_GetQueueStatus counts and FT_Read takes from. The driver fetches the chip's packets with
// bulk IN transfers on the bus's 125 us microframes; hubs and a busy machine add to it, and
// now and then an answer comes milliseconds late. A program that looks at the queue a fixed
// time after it asked must not count on the answer being there.
//
// The delay is drawn once per answer (a packet the chip sends), from a generator of its own,
// so a failing run replays exactly. Only the D2XX door has it: on the USB door the host asks
// for the packets itself, and libusb's clients see the chip's timing as it is.

#include <cstdint>
#include <random>

#include "platform/clock/clock.h"

namespace veld::sim {

/// The rule the bench gives.
struct TransferDelayRule {
    Duration fixed = std::chrono::microseconds(150);   ///< every answer
    Duration random = std::chrono::microseconds(300);  ///< plus up to this much, evenly drawn
    double late_chance = 0.0;                          ///< share of answers made late besides
    Duration late{};                                   ///< by this much
    std::uint64_t seed = 1;
    bool operator==(const TransferDelayRule&) const = default;
};

/// One channel's draws under a rule.
class TransferDelay {
  public:
    /// Takes @p rule, its generator seeded from the rule's seed and @p stream (one stream per
    /// channel, so that two bridges do not draw alike). @p on false: answers arrive at once.
    void set(const TransferDelayRule& rule, std::uint64_t stream, bool on) {
        rule_ = rule;
        on_ = on;
        rng_.seed(rule.seed ^ (stream * 0x9E3779B97F4A7C15ull));
    }
    /// The delay of the next answer.
    Duration next() {
        if (!on_)
            return Duration::zero();
        Duration d = rule_.fixed;
        if (rule_.random > Duration::zero()) {
            const auto span = static_cast<std::uint64_t>(rule_.random.count());
            d += Duration(static_cast<Duration::rep>(rng_() % (span + 1)));
        }
        if (rule_.late_chance > 0.0) {
            const double draw = static_cast<double>(rng_() >> 11) * 0x1.0p-53;
            if (draw < rule_.late_chance)
                d += rule_.late;
        }
        return d;
    }

  private:
    TransferDelayRule rule_{};
    bool on_ = false;
    std::mt19937_64 rng_;
};

}  // namespace veld::sim
