#include "sim/channel.h"

#include <algorithm>

namespace veld::sim {

namespace {
// The UART's lines on the low byte of a channel in the reset bit mode.
constexpr std::uint8_t kTxd = 0x01;     // ADBUS0, idles high
constexpr std::uint8_t kRtsPin = 0x04;  // ADBUS2, RTS#
constexpr std::uint8_t kDtrPin = 0x10;  // ADBUS4, DTR#
constexpr std::uint8_t kUartOutputs = kTxd | kRtsPin | kDtrPin;
}  // namespace

Channel::Channel(bool with_board) {
    if (with_board) {
        switch_ = std::make_unique<Max14662>(bus);
        generator_ = std::make_unique<PrbsGenerator>();
        switch_->on_latch = [this](std::uint8_t s) { generator_->on_switches(s); };
    }
}

void Channel::power_up(Duration now) {
    const PinTime t = to_pin_time(now);
    bus.power_up(t);
    engine.power_up(t);
    if (switch_)
        switch_->power_up(t);
    if (generator_) {
        generator_->power_up();
        if (!switch_powered())
            generator_->supply_off();
    }
    settings = HandleSettings{};
    rx_.clear();
    held_.clear();
    from_host_.clear();
    bitbang_.clear();
    open_handle = 0;
    // The chip starts in the reset bit mode, its lines on the UART.
    if (bitmode_reset == BitModeReset::UartPins)
        reset_mode_lines(t);
}

void Channel::set_switch_supply(bool on, Duration now) {
    if (!switch_ || on == switch_->powered())
        return;
    switch_->set_supply(on, std::max(to_pin_time(now), engine.now()));
    if (on) {
        generator_->supply_on();
    } else {
        generator_->supply_off();
    }
}

void Channel::reset_mode_lines(PinTime t) {
    switch (bitmode_reset) {
        case BitModeReset::KeepPins:
            return;
        case BitModeReset::ReleasePins:
            bus.set_byte(0, bus.latches() & 0xFF, 0, t);
            bus.set_byte(1, static_cast<std::uint8_t>(bus.latches() >> 8), 0, t);
            return;
        case BitModeReset::UartPins: {
            // DTR# and RTS# are active low: high unless the host asserts them.
            std::uint8_t level = kTxd;
            if ((settings.modem & kModemRts) == 0)
                level |= kRtsPin;
            if ((settings.modem & kModemDtr) == 0)
                level |= kDtrPin;
            bus.set_byte(0, level, kUartOutputs, t);
            bus.set_byte(1, 0, 0, t);
            return;
        }
    }
}

std::size_t Channel::write(const std::uint8_t* data, std::size_t n, Duration now) {
    if (bitbang()) {
        const std::size_t limit = chip_buffer == 0 ? kHostQueueLimit : chip_buffer;
        return bitbang_.write(data, n, limit, to_pin_time(now), settings.baud, answer_room());
    }
    if (!mpsse())
        return n;
    if (chip_buffer == 0 && from_host_.empty()) {
        const std::size_t ran = engine.feed(data, n, to_pin_time(now));
        if (ran == n)
            return n;
        // A wait holds the engine: the rest waits in the chip, as much as its buffer takes.
        held_by_wait_ = true;
        const std::size_t part = std::min(n - ran, kWaitBuffer);
        from_host_.insert(from_host_.end(), data + ran, data + ran + part);
        return ran + part;
    }
    const std::size_t limit = chip_buffer == 0 ? kWaitBuffer : chip_buffer;
    std::size_t taken = 0;
    run_waiting(now);
    while (taken < n && from_host_.size() < limit) {
        const std::size_t part = std::min(n - taken, limit - from_host_.size());
        from_host_.insert(from_host_.end(), data + taken, data + taken + part);
        taken += part;
        run_waiting(now);
    }
    return taken;
}

void Channel::run_waiting(Duration now) {
    // One byte at a time: the engine stops between commands once its answers fill the
    // buffer (a command it has begun runs to its end).
    // A wait (GPIOL1, clocking, the return clock) holds the engine the same way.
    PinTime t = to_pin_time(now);
    if (bitbang()) {
        // The samples are in the host queue; their count matters only inside a write.
        static_cast<void>(bitbang_.run(t, settings.baud, answer_room()));
        return;
    }
    if (!mpsse())
        return;
    if (engine.waiting())
        held_by_wait_ = true;
    if (!engine.poll(t))
        return;
    // Commands held behind a wait run from the moment it ended, not from this call.
    if (held_by_wait_)
        t = std::min(t, engine.now());
    held_by_wait_ = false;
    while (!from_host_.empty() && !engine.waiting() &&
           (chip_buffer == 0 || engine.mid_command() || held_.size() + rx_.size() < chip_buffer)) {
        const std::uint8_t b = from_host_.front();
        from_host_.pop_front();
        engine.feed(&b, 1, t);
    }
}

std::size_t Channel::answer_room() const {
    if (chip_buffer == 0)
        return kHostQueueLimit;
    const std::size_t held = held_.size() + rx_.size();
    return held < chip_buffer ? chip_buffer - held : 0;
}

std::uint8_t Channel::pins(Duration now) {
    catch_up(now);
    return bus.low_levels();
}

void Channel::purge_from_host() {
    from_host_.clear();
    bitbang_.clear();
    held_by_wait_ = false;
}

void Channel::deliver(std::uint8_t value, Duration ready) {
    if (rx_.size() >= kHostQueueLimit) {
        ++overflow_;
        return;
    }
    if (!rx_.empty())
        ready = std::max(ready, rx_.back().ready);
    rx_.push_back(Byte{value, ready});
}

void Channel::reply(std::uint8_t byte, PinTime ready) {
    const Duration at = to_duration(ready);
    if (!latency_hold) {
        deliver(byte, at + transfer.next());
        return;
    }
    if (held_.empty())
        held_deadline_ = at + std::chrono::milliseconds(settings.latency_ms);
    held_.push_back(byte);
    if (held_.size() >= kPacketData)
        flush_held(at);
}

void Channel::send_immediate(PinTime t) {
    if (!held_.empty())
        flush_held(to_duration(t));
}

void Channel::flush_held(Duration at) {
    // One packet: its bytes reach the host's queue together.
    const Duration arrives = at + transfer.next();
    for (std::uint8_t b : held_)
        deliver(b, arrives);
    held_.clear();
}

void Channel::latency_expired(Duration now) {
    const Duration firstHeld = held_deadline_ - std::chrono::milliseconds(settings.latency_ms);
    if (!held_.empty() && firstHeld <= now)
        flush_held(now);
}

void Channel::release_due(Duration now) {
    if (!held_.empty() && held_deadline_ <= now)
        flush_held(held_deadline_);
}

std::size_t Channel::available(Duration now) {
    if (engine.waiting() || !from_host_.empty() || bitbang_.waiting() > 0)
        run_waiting(now);
    release_due(now);
    // Ready times never decrease: with the last byte ready, every one is.
    if (rx_.empty() || rx_.back().ready <= now)
        return rx_.size();
    std::size_t n = 0;
    for (const Byte& b : rx_) {
        if (b.ready > now)
            break;
        ++n;
    }
    return n;
}

std::optional<Duration> Channel::next_arrival(Duration now) const {
    std::optional<Duration> next;
    if (!held_.empty())
        next = held_deadline_;
    // The queue is ordered by ready time: the first byte not yet readable is the next one.
    for (const Byte& b : rx_) {
        if (b.ready > now) {
            if (!next || b.ready < *next)
                next = b.ready;
            break;
        }
    }
    // A synchronous bit-bang sample is on its way with each byte still to go out.
    if (const auto tick = bitbang_.synchronous() ? bitbang_.next_tick() : std::nullopt) {
        if (!next || to_duration(*tick) < *next)
            next = to_duration(*tick);
    }
    return next;
}

std::optional<Duration> Channel::next_room() const {
    if (!bitbang())
        return std::nullopt;
    const auto tick = bitbang_.next_tick();
    return tick ? std::optional<Duration>(to_duration(*tick)) : std::nullopt;
}

std::size_t Channel::take(std::uint8_t* out, std::size_t n, Duration now, std::size_t ready) {
    const std::size_t count = std::min(n, ready);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = rx_.front().value;
        rx_.pop_front();
    }
    // Room for answers again: the engine goes on with the commands that waited.
    if ((count > 0 && (!from_host_.empty() || bitbang_.waiting() > 0)) || engine.waiting())
        run_waiting(now);
    return count;
}

void Channel::inject(const std::vector<std::uint8_t>& bytes, Duration now) {
    for (std::uint8_t b : bytes)
        deliver(b, now);
}

void Channel::purge_rx() {
    rx_.clear();
    held_.clear();
}

void Channel::set_bit_mode(std::uint8_t mask, std::uint8_t mode, Duration now) {
    settings.bit_mask = mask;
    settings.bit_mode = mode;
    engine.clear_parse_state();
    from_host_.clear();
    held_by_wait_ = false;
    bitbang_.clear();
    if (BitBang::handles(mode))
        bitbang_.start(mode, mask, to_pin_time(now));
    // Entering MPSSE mode leaves the lines as they are: its 0x80 and 0x82 set them.
    if (mode == FT_BITMODE_RESET)
        reset_mode_lines(to_pin_time(now));
}

void Channel::set_modem_lines(std::uint8_t mask, std::uint8_t lines, Duration now) {
    settings.modem = static_cast<std::uint8_t>((settings.modem & ~mask) | (lines & mask));
    if (settings.bit_mode == FT_BITMODE_RESET && bitmode_reset == BitModeReset::UartPins)
        reset_mode_lines(to_pin_time(now));
}

void Channel::reset_device() {
    purge_rx();
    from_host_.clear();
    bitbang_.clear();
    held_by_wait_ = false;
    engine.clear_parse_state();
    settings.flow = FT_FLOW_NONE;
    settings.event_char_on = false;
    settings.error_char_on = false;
    settings.break_on = false;
}

}  // namespace veld::sim
