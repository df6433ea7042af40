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

/// Bits clocked past which the rest of the input is left out.
constexpr std::uint64_t kBitBudget = 1u << 16;

/// Commands whose third byte is the high byte of a 16-bit byte count: the byte-mode shifting
/// commands and the clock-only 0x8F, 0x9C and 0x9D. Clocking runs bit by bit on the pins, so a
/// count near 65536 costs about a second; the high byte is cut to its lowest bit (counts up to 512
/// bytes), which leaves the parsing of both count bytes as it is.
bool takes_byte_count(std::uint8_t opcode) {
    return (opcode < 0x80 && (opcode & 0x02) == 0) || opcode == 0x8F || opcode == 0x9C ||
           opcode == 0x9D;
}

/// Late enough for every answer to be readable.
constexpr veld::Duration kLater = std::chrono::hours(1);

void set_up(Channel& c) {
    c.power_up(veld::Duration::zero());
    c.set_bit_mode(0, FT_BITMODE_MPSSE, veld::Duration::zero());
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

    // The stream the two copies get: the input, count bytes cut as above.
    std::vector<std::uint8_t> stream;
    std::uint8_t opcode = 0;
    std::size_t place = 0;  ///< of the byte in its command, 0 for the opcode
    for (std::size_t i = 0; i < size && split.engine.counters().bits_clocked < kBitBudget; ++i) {
        std::uint8_t b = data[i];
        place = split.engine.mid_command() ? place + 1 : 0;
        if (place == 0)
            opcode = b;
        if (place == 2 && takes_byte_count(opcode))
            b &= 0x01;
        stream.push_back(b);
        split.write(&b, 1, veld::Duration::zero());
    }
    if (!stream.empty())
        whole.write(stream.data(), stream.size(), veld::Duration::zero());

    const auto& counters = split.engine.counters();
    if (counters.bad_commands > counters.commands)
        fail("more bad commands than commands");
    // Both copies are looked at as often: an engine clocking until GPIOL1 changes clocks a
    // bounded number of bits per look.
    const std::size_t split_queue = split.available(kLater);
    const std::size_t whole_queue = whole.available(kLater);
    if (split_queue > Channel::kHostQueueLimit || whole_queue > Channel::kHostQueueLimit)
        fail("the host queue grew past its limit");
    if (observe(split) != observe(whole))
        fail("a stream split across writes acted differently from the same stream whole");
    return 0;
}
