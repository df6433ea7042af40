#include "sim/bitbang.h"

#include <algorithm>

#include "platform/d2xx/d2xx.h"

namespace veld::sim {

namespace {
constexpr PinTime kPsPerSecond = 1'000'000'000'000;
/// The bit-bang clock against the baud rate (AN_232R-01).
constexpr PinTime kClocksPerBaud = 16;
}  // namespace

bool BitBang::handles(std::uint8_t mode) {
    return mode == FT_BITMODE_ASYNC_BITBANG || mode == FT_BITMODE_SYNC_BITBANG;
}

PinTime BitBang::period(std::uint32_t baud) {
    const PinTime rate = kClocksPerBaud * std::max<PinTime>(baud, 1);
    return std::max<PinTime>(kPsPerSecond / rate, 1);
}

void BitBang::start(std::uint8_t mode, std::uint8_t mask, PinTime t) {
    const bool was_empty = queue_.empty();
    queue_.clear();
    counted(was_empty);
    stalled_ = false;
    sync_ = mode == FT_BITMODE_SYNC_BITBANG;
    mask_ = mask;
    next_tick_ = t;
    bus_->set_byte(0, static_cast<std::uint8_t>(bus_->latches() & 0xFF), mask, t);
}

void BitBang::clear() {
    const bool was_empty = queue_.empty();
    queue_.clear();
    counted(was_empty);
    stalled_ = false;
}

std::size_t BitBang::write(const std::uint8_t* data, std::size_t n, std::size_t limit, PinTime now,
                           std::uint32_t baud, std::size_t room) {
    room -= run(now, baud, room);
    const std::size_t taken = std::min(n, limit > queue_.size() ? limit - queue_.size() : 0);
    if (taken == 0)
        return 0;
    // An idle generator starts on the byte's arrival; a busy one keeps its pace.
    if (queue_.empty() && !stalled_)
        next_tick_ = std::max(next_tick_, now);
    const bool was_empty = queue_.empty();
    queue_.insert(queue_.end(), data, data + taken);
    counted(was_empty);
    run(now, baud, room);
    return taken;
}

std::size_t BitBang::run(PinTime now, std::uint32_t baud, std::size_t room) {
    if (queue_.empty())
        return 0;
    if (stalled_) {
        if (sync_ && room == 0)
            return 0;
        // The room came with the host's read at @p now: the output goes on from there.
        stalled_ = false;
        next_tick_ = std::max(next_tick_, now);
    }
    const PinTime step = period(baud);
    std::size_t samples = 0;
    while (!queue_.empty() && next_tick_ <= now) {
        if (sync_) {
            if (samples == room) {
                stalled_ = true;
                break;
            }
            ++samples;
            // The lines as they stand before the byte changes them.
            sink_->reply(bus_->low_levels(), next_tick_);
        }
        bus_->set_byte(0, queue_.front(), mask_, next_tick_);
        queue_.pop_front();
        counted(false);
        next_tick_ += step;
    }
    return samples;
}

std::optional<PinTime> BitBang::next_tick() const {
    if (queue_.empty() || stalled_)
        return std::nullopt;
    return next_tick_;
}

}  // namespace veld::sim
