// The virtual board's MPSSE command decoder takes whatever bytes the program writes. For any
// byte stream it stays in its buffers, and a stream split across writes acts exactly as the
// same stream in one write: the chip keeps its place in a command between two USB packets.
// One copy of the channel is fed the bytes one write each, the other the whole stream in
// one write; their answers, pins, engine state, switch and generator must agree.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "platform/d2xx/d2xx.h"
#include "sim/channel.h"

namespace {

using veld::sim::Channel;

/// A clock-only command clocks up to 524288 bits from three bytes; past this many bits the
/// rest of the input is left out, so that one input cannot take seconds.
constexpr std::uint64_t kBitBudget = 1u << 18;
/// Late enough for every answer to be readable.
constexpr veld::Duration kLater = std::chrono::hours(1);

void set_up(Channel& c) {
    c.power_up(veld::Duration::zero());
    c.set_bit_mode(0, FT_BITMODE_MPSSE, veld::Duration::zero(), false);
}

/// What can be seen of a channel from outside.
auto observe(Channel& c) {
    std::vector<std::uint8_t> answers(c.available(kLater));
    answers.resize(c.take(answers.data(), answers.size(), kLater));
    const auto& n = c.engine.counters();
    const auto* sw = c.max14662();
    const auto* gen = c.generator();
    return std::make_tuple(answers, n.commands, n.bad_commands, n.last_bad_opcode, n.bits_clocked,
                           n.send_immediates, n.read_with_write_edge, c.bus.levels(),
                           c.bus.latches(), c.bus.directions(), c.engine.divisor(),
                           c.engine.divide_by_5(), c.engine.three_phase(),
                           c.engine.adaptive_clock(), c.engine.loopback(), c.engine.mid_command(),
                           c.engine.current_opcode(), c.engine.now(), c.overflow(), sw->switches(),
                           sw->shift_register(), sw->latches(), sw->clocks_taken(), gen->running(),
                           gen->in_reset(), gen->pattern_select(), gen->resets());
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "MPSSE decoder: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Channel split(true);
    Channel whole(true);
    set_up(split);
    set_up(whole);

    std::size_t used = 0;
    while (used < size && split.engine.counters().bits_clocked < kBitBudget) {
        split.write(data + used, 1, veld::Duration::zero());
        ++used;
    }
    if (used > 0)
        whole.write(data, used, veld::Duration::zero());

    const auto& counters = split.engine.counters();
    if (counters.bad_commands > counters.commands)
        fail("more bad commands than commands");
    if (split.available(kLater) > Channel::kHostQueueLimit)
        fail("the host queue grew past its limit");
    if (observe(split) != observe(whole))
        fail("a stream split across writes acted differently from the same stream whole");
    return 0;
}
