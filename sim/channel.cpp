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
    if (generator_)
        generator_->power_up();
    settings = HandleSettings{};
    rx_.clear();
    held_.clear();
    open_handle = 0;
    // The chip starts in the reset bit mode, its lines on the UART.
    if (bitmode_reset == BitModeReset::UartPins)
        reset_mode_lines(t);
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

void Channel::write(const std::uint8_t* data, std::size_t n, Duration now) {
    if (!mpsse())
        return;
    engine.feed(data, n, to_pin_time(now));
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
        deliver(byte, at);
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
    for (std::uint8_t b : held_)
        deliver(b, at);
    held_.clear();
}

void Channel::release_due(Duration now) {
    if (!held_.empty() && held_deadline_ <= now)
        flush_held(held_deadline_);
}

std::size_t Channel::available(Duration now) {
    release_due(now);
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
    return next;
}

std::size_t Channel::take(std::uint8_t* out, std::size_t n, Duration now) {
    const std::size_t count = std::min(n, available(now));
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = rx_.front().value;
        rx_.pop_front();
    }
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
    engine.clear_parse_state();
    settings.flow = FT_FLOW_NONE;
    settings.event_char_on = false;
    settings.error_char_on = false;
    settings.break_on = false;
}

}  // namespace veld::sim
