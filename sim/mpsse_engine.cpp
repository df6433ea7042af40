#include "sim/mpsse_engine.h"

#include "platform/mpsse/mpsse_vocabulary.h"
#include "sim/bit_order.h"

namespace veld::sim {

namespace {

constexpr int kTmsBit = 3;  // TMS shares ADBUS3 with the first chip select
// Bits a clock-until command clocks in one poll at most; the rest wait for the next poll, so
// a long look-ahead in time cannot hold the caller for millions of periods at once.
constexpr std::uint32_t kMaxBitsPerPoll = 1u << 19;

/// Shifting opcodes the chip accepts; the rest are answered as bad commands.
bool valid_shift(std::uint8_t op) {
    if (op < mpsse::DO_WRITE)
        return false;  // neither write nor read nor TMS
    if ((op & mpsse::WRITE_TMS) != 0) {
        if ((op & mpsse::DO_READ) == 0) {
            const std::uint8_t need = mpsse::BITMODE | mpsse::LSB;
            return (op & need) == need;
        }
        return (op & mpsse::BITMODE) != 0;
    }
    return true;
}

}  // namespace

MpsseEngine::MpsseEngine(PinBus& bus, ReplySink& sink) : bus_(bus), sink_(sink) {
    clock_changed();
    bus_.add_listener(this);
}

MpsseEngine::~MpsseEngine() {
    bus_.remove_listener(this);
}

void MpsseEngine::power_up(PinTime t) {
    clear_parse_state();
    divisor_ = 0;
    div5_ = true;  // the divider "for backward compatibility" is on until 0x8A
    clock_changed();
    three_phase_ = false;
    adaptive_ = false;
    loopback_ = false;
    now_ = t;
    counters_ = {};
}

void MpsseEngine::clear_parse_state() {
    phase_ = Phase::Opcode;
    args_have_ = 0;
    args_needed_ = 0;
    data_left_ = 0;
    wait_ = Wait::None;
    deferred_ = Deferred::None;
}

double MpsseEngine::sck_hz() const {
    const double master = div5_ ? mpsse::MASTER_CLOCK_DIV5_HZ : mpsse::MASTER_CLOCK_HZ;
    return master / ((1.0 + divisor_) * 2.0);
}

void MpsseEngine::clock_changed() {
    const std::int64_t master = div5_ ? mpsse::MASTER_CLOCK_DIV5_HZ : mpsse::MASTER_CLOCK_HZ;
    const std::int64_t ticks = 1 + static_cast<std::int64_t>(divisor_);
    half_ = (ticks * 1'000'000'000'000LL + master / 2) / master;
}

std::size_t MpsseEngine::feed(const std::uint8_t* data, std::size_t n, PinTime host_now) {
    if (!poll(host_now))
        return 0;
    if (host_now > now_) {
        bus_.idle(now_, host_now);
        now_ = host_now;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (waiting())
            return i;
        const std::uint8_t b = data[i];
        switch (phase_) {
            case Phase::Opcode:
                // The select commands, whole in this write, are most of what hosts send: they
                // go at once, as start() and their two arguments would take them.
                if ((b == mpsse::SET_BITS_LOW || b == mpsse::SET_BITS_HIGH) && n - i > 2) {
                    set_bits(b, data[i + 1], data[i + 2]);
                    i += 2;
                    break;
                }
                start(b);
                break;
            case Phase::Args:
                args_[args_have_++] = b;
                if (args_have_ == args_needed_)
                    run_args();
                break;
            case Phase::Data:
                run_data(b);
                break;
        }
    }
    return n;
}

bool MpsseEngine::poll(PinTime host_now) {
    switch (wait_) {
        case Wait::None:
            return true;
        case Wait::PinHigh:
        case Wait::PinLow:
            // Pin changes end the wait as they happen (on_levels); this catches a level that
            // already held, e.g. after the engine's own lines were set.
            if (gpiol1_satisfies())
                wait_ = Wait::None;
            break;
        case Wait::ClockUntil:
            clock_until(host_now);
            break;
        case Wait::ReturnClock:
            if (return_clock_follows()) {
                wait_ = Wait::None;
                const Deferred d = deferred_;
                deferred_ = Deferred::None;
                if (d == Deferred::Args)
                    args_complete();
                else if (d == Deferred::Data)
                    data_byte(deferred_byte_);
            }
            break;
    }
    return !waiting();
}

std::uint16_t MpsseEngine::watched_lines() const {
    return static_cast<std::uint16_t>((1u << mpsse::GPIOL1_BIT) | (1u << mpsse::GPIOL3_BIT));
}

void MpsseEngine::on_levels(std::uint16_t before, std::uint16_t after, PinTime t, bool after_edge) {
    static_cast<void>(after_edge);  // a wait looks at levels, not at edge order
    if (wait_ == Wait::ReturnClock) {
        // The postponed clocking runs at the next poll, from the moment RTCK followed.
        const std::uint16_t rtck = 1u << mpsse::GPIOL3_BIT;
        if (((before ^ after) & rtck) != 0 && return_clock_follows() && t > now_)
            now_ = t;
        return;
    }
    if (wait_ != Wait::PinHigh && wait_ != Wait::PinLow)
        return;
    const std::uint16_t mask = 1u << mpsse::GPIOL1_BIT;
    if (((before ^ after) & mask) == 0)
        return;
    if (((after & mask) != 0) == (wait_ == Wait::PinHigh)) {
        // The engine takes up its commands again from the moment the line changed.
        wait_ = Wait::None;
        if (t > now_)
            now_ = t;
    }
}

bool MpsseEngine::gpiol1_satisfies() const {
    const bool level = bus_.level(mpsse::GPIOL1_BIT);
    switch (wait_) {
        case Wait::PinHigh:
            return level;
        case Wait::PinLow:
            return !level;
        default:
            return level == wait_level_;
    }
}

bool MpsseEngine::return_clock_follows() const {
    // A target that returns the clock shows SCK's own level on RTCK once it has followed.
    return !adaptive_ || bus_.level(mpsse::GPIOL3_BIT) == bus_.latch(pins::SCK_BIT);
}

bool MpsseEngine::args_clock() const {
    if (op_ < 0x80)
        return (op_ & (mpsse::DO_WRITE | mpsse::WRITE_TMS)) == 0;  // read-only shifting
    return op_ == mpsse::CLOCK_BITS_NO_DATA || op_ == mpsse::CLOCK_BYTES_NO_DATA ||
           op_ == mpsse::CLOCK_BYTES_OR_HIGH || op_ == mpsse::CLOCK_BYTES_OR_LOW;
}

void MpsseEngine::run_args() {
    // Without adaptive clocking the return clock always follows: most commands ask nothing.
    if (adaptive_ && args_clock() && !return_clock_follows()) {
        phase_ = Phase::Opcode;  // the command is complete; only its clocking waits
        wait_ = Wait::ReturnClock;
        deferred_ = Deferred::Args;
        return;
    }
    args_complete();
}

void MpsseEngine::run_data(std::uint8_t b) {
    if (!return_clock_follows()) {
        wait_ = Wait::ReturnClock;
        deferred_ = Deferred::Data;
        deferred_byte_ = b;
        return;
    }
    data_byte(b);
}

void MpsseEngine::start_clock_until(bool level, std::uint32_t limit_bits) {
    wait_ = Wait::ClockUntil;
    wait_level_ = level;
    clock_limited_ = limit_bits != 0;
    clock_left_ = limit_bits;
    clock_until(now_);
}

void MpsseEngine::clock_until(PinTime until) {
    // GPIOL1 is looked at before each period; a period starts only while time allows.
    std::uint32_t budget = kMaxBitsPerPoll;
    while (wait_ == Wait::ClockUntil) {
        if (gpiol1_satisfies() || (clock_limited_ && clock_left_ == 0)) {
            wait_ = Wait::None;
            return;
        }
        if (now_ >= until || budget == 0 || !return_clock_follows())
            return;
        static_cast<void>(clock_bits(1, false, 0, false, false));
        --budget;
        if (clock_limited_)
            --clock_left_;
    }
}

void MpsseEngine::bad(std::uint8_t op) {
    ++counters_.bad_commands;
    counters_.last_bad_opcode = op;
    sink_.reply(mpsse::BAD_COMMAND_REPLY, now_);
    sink_.reply(op, now_);
}

void MpsseEngine::set_bits(std::uint8_t op, std::uint8_t value, std::uint8_t direction) {
    ++counters_.commands;
    now_ += model.command_time;
    op_ = op;
    args_[0] = value;
    args_[1] = direction;
    args_have_ = 2;
    args_needed_ = 2;
    bus_.set_byte(op == mpsse::SET_BITS_LOW ? 0 : 1, value, direction, now_);
}

void MpsseEngine::start(std::uint8_t op) {
    ++counters_.commands;
    now_ += model.command_time;
    op_ = op;
    args_have_ = 0;
    if (op < 0x80) {
        const bool read_only_write_edge = (op & mpsse::DO_READ) != 0 &&
                                          (op & (mpsse::DO_WRITE | mpsse::WRITE_TMS)) == 0 &&
                                          (op & mpsse::WRITE_NEG) != 0;
        if (!valid_shift(op) || (read_only_write_edge && model.reject_read_with_write_edge)) {
            bad(op);
            return;
        }
        const bool short_length = (op & (mpsse::BITMODE | mpsse::WRITE_TMS)) != 0;
        args_needed_ = short_length ? 1 : 2;
        phase_ = Phase::Args;
        return;
    }
    switch (op) {
        case mpsse::SET_BITS_LOW:
        case mpsse::SET_BITS_HIGH:
        case mpsse::TCK_DIVISOR:
        case mpsse::CLOCK_BYTES_NO_DATA:
        case mpsse::CLOCK_BYTES_OR_HIGH:
        case mpsse::CLOCK_BYTES_OR_LOW:
            args_needed_ = 2;
            phase_ = Phase::Args;
            return;
        case mpsse::DRIVE_ZERO_ONLY:
            if (!has_drive_zero_only) {
                bad(op);
                return;
            }
            args_needed_ = 2;
            phase_ = Phase::Args;
            return;
        case mpsse::CLOCK_BITS_NO_DATA:
            args_needed_ = 1;
            phase_ = Phase::Args;
            return;
        default:
            run_simple(op);
            return;
    }
}

void MpsseEngine::run_simple(std::uint8_t op) {
    switch (op) {
        case mpsse::GET_BITS_LOW:
            sink_.reply(bus_.low_levels(), now_);
            return;
        case mpsse::GET_BITS_HIGH:
            sink_.reply(bus_.high_levels(), now_);
            return;
        case mpsse::LOOPBACK_START:
            loopback_ = true;
            return;
        case mpsse::LOOPBACK_END:
            loopback_ = false;
            return;
        case mpsse::SEND_IMMEDIATE:
            ++counters_.send_immediates;
            sink_.send_immediate(now_);
            return;
        case mpsse::DISABLE_CLK_DIV5:
            div5_ = false;
            clock_changed();
            return;
        case mpsse::ENABLE_CLK_DIV5:
            div5_ = true;
            clock_changed();
            return;
        case mpsse::ENABLE_3_PHASE:
            three_phase_ = true;
            return;
        case mpsse::DISABLE_3_PHASE:
            three_phase_ = false;
            return;
        case mpsse::ENABLE_ADAPTIVE_CLK:
            adaptive_ = true;
            return;
        case mpsse::DISABLE_ADAPTIVE_CLK:
            adaptive_ = false;
            return;
        case mpsse::WAIT_ON_HIGH:
        case mpsse::WAIT_ON_LOW:
            wait_ = op == mpsse::WAIT_ON_HIGH ? Wait::PinHigh : Wait::PinLow;
            if (gpiol1_satisfies())
                wait_ = Wait::None;
            return;
        case mpsse::CLOCK_UNTIL_HIGH:
        case mpsse::CLOCK_UNTIL_LOW:
            start_clock_until(op == mpsse::CLOCK_UNTIL_HIGH, 0);
            return;
        default:
            bad(op);
            return;
    }
}

void MpsseEngine::args_complete() {
    phase_ = Phase::Opcode;
    const unsigned word = args_[0] | (static_cast<unsigned>(args_[1]) << 8);
    switch (op_) {
        case mpsse::SET_BITS_LOW:
            bus_.set_byte(0, args_[0], args_[1], now_);
            return;
        case mpsse::SET_BITS_HIGH:
            bus_.set_byte(1, args_[0], args_[1], now_);
            return;
        case mpsse::TCK_DIVISOR:
            divisor_ = static_cast<std::uint16_t>(word);
            clock_changed();
            return;
        case mpsse::DRIVE_ZERO_ONLY:
            bus_.set_open_drain(static_cast<std::uint16_t>(word), now_);
            return;
        case mpsse::CLOCK_BITS_NO_DATA:
            static_cast<void>(clock_bits((args_[0] & 7u) + 1u, false, 0, false, false));
            return;
        case mpsse::CLOCK_BYTES_NO_DATA:
            for (unsigned i = 0; i <= word; ++i) {
                static_cast<void>(clock_bits(8, false, 0, false, false));
            }
            return;
        case mpsse::CLOCK_BYTES_OR_HIGH:
        case mpsse::CLOCK_BYTES_OR_LOW:
            start_clock_until(op_ == mpsse::CLOCK_BYTES_OR_HIGH, (word + 1u) * 8u);
            return;
        default:
            break;
    }

    // A shifting command.
    const bool writes = (op_ & (mpsse::DO_WRITE | mpsse::WRITE_TMS)) != 0;
    const bool bits = (op_ & (mpsse::BITMODE | mpsse::WRITE_TMS)) != 0;
    if (!writes && (op_ & mpsse::WRITE_NEG) != 0)
        ++counters_.read_with_write_edge;
    if (writes) {
        data_left_ = bits ? 1u : word + 1u;
        phase_ = Phase::Data;
        return;
    }
    if (bits) {
        sink_.reply(clock_bits((args_[0] & 7u) + 1u, false, 0, false, true), now_);
        return;
    }
    for (unsigned i = 0; i <= word; ++i) {
        sink_.reply(clock_bits(8, false, 0, false, true), now_);
    }
}

void MpsseEngine::data_byte(std::uint8_t b) {
    const bool reads = (op_ & mpsse::DO_READ) != 0;
    const bool tms = (op_ & mpsse::WRITE_TMS) != 0;
    const bool bits = (op_ & (mpsse::BITMODE | mpsse::WRITE_TMS)) != 0;
    const unsigned n = bits ? (args_[0] & 7u) + 1u : 8u;
    const std::uint8_t in = clock_bits(n, true, b, tms, reads);
    if (reads)
        sink_.reply(in, now_);
    if (--data_left_ == 0)
        phase_ = Phase::Opcode;
}

std::uint8_t MpsseEngine::clock_bits(unsigned nbits, bool write, std::uint8_t out_data, bool tms,
                                     bool read) {
    using Place = ClockRun::Place;
    const bool lsb_first = tms || (op_ & mpsse::LSB) != 0;
    const bool rest = bus_.latch(pins::SCK_BIT);
    const bool opening_is_rise = !rest;
    const bool write_on_rise = (op_ & mpsse::WRITE_NEG) == 0;
    const bool read_on_rise = (op_ & mpsse::READ_NEG) == 0;
    const bool write_on_opening = write_on_rise == opening_is_rise && !three_phase_;
    const bool sample_on_opening = read_on_rise == opening_is_rise;
    // Adopted model: the other side takes the level from before the edge it samples on.
    const bool late = !model.receiver_sees_new_level;
    nbits = nbits < 8 ? nbits : 8;

    // The bits go to the lines as one run: every edge in order, as the chip makes them.
    ClockRun run;
    run.start = now_;
    run.half = half_;
    run.pause = three_phase_ ? run.half : 0;
    run.sck = pins::SCK_BIT;
    run.rest = rest;
    run.bits = nbits;
    if (write) {
        run.out_line = static_cast<std::uint8_t>(tms ? kTmsBit : pins::SDO_BIT);
        if (!write_on_opening) {
            run.out_at = Place::Start;
            run.start_after_edge = !three_phase_;
        } else {
            run.out_at = late ? Place::AfterOpening : Place::BeforeOpening;
        }
        // Bit i of the run is the i-th bit out: bit i of the byte LSB first, bit 7 - i MSB
        // first.
        const auto first_bits = static_cast<std::uint8_t>((1u << nbits) - 1u);
        run.out_bits =
            static_cast<std::uint8_t>((lsb_first ? out_data : reverse_bits(out_data)) & first_bits);
    }
    if (read) {
        if (sample_on_opening)
            run.look_at = late ? Place::BeforeOpening : Place::AfterOpening;
        else
            run.look_at = late ? Place::BeforeClosing : Place::AfterClosing;
        // Loopback ties DO to DI inside the chip; the SDI pin is not looked at.
        run.look_line = static_cast<std::uint8_t>(loopback_ ? pins::SDO_BIT : pins::SDI_BIT);
        run.look_latch = loopback_;
    }
    if (tms && write) {
        // TMS commands hold DO at bit 7 of the data byte for the whole command.
        run.lead = true;
        run.lead_line = pins::SDO_BIT;
        run.lead_value = ((out_data >> 7) & 1u) != 0;
    }
    if (write && !tms && model.do_returns_after_write) {
        run.tail = true;
        run.tail_line = pins::SDO_BIT;
        run.tail_value = bus_.latch(pins::SDO_BIT);
    }
    const std::uint8_t taken = bus_.clock(run);
    counters_.bits_clocked += nbits;
    now_ = run.end();
    if (!read)
        return 0;

    // For MSB-first reads of fewer than 8 bits the bits end in the low end of the byte, the
    // first taken highest; for LSB-first reads they end in the high end, the first taken
    // lowest, as the chip shifts them.
    const auto got = static_cast<std::uint8_t>(taken & ((1u << nbits) - 1u));
    if (lsb_first)
        return static_cast<std::uint8_t>(got << (8u - nbits));
    return static_cast<std::uint8_t>(reverse_bits(got) >> (8u - nbits));
}

}  // namespace veld::sim
