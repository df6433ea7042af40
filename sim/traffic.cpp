#include "sim/traffic.h"

#include <algorithm>
#include <cstdio>

namespace veld::sim {

std::string to_hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        s.push_back(kDigits[b >> 4]);
        s.push_back(kDigits[b & 0x0F]);
    }
    return s;
}

void Traffic::restart(Duration start) {
    held_.clear();
    if (open_) {
        // A call being recorded keeps its slot, the first of the new record.
        oldest_ = open_at_;
    } else {
        ring_.clear();
        oldest_ = 0;
    }
    count_ = 0;
    next_seq_ = 1;
    start_ = start;
}

void Traffic::set_capacity(std::size_t n) {
    n = std::max<std::size_t>(n, 1);
    if (open_) {
        // The open entry keeps its slot: the ring shrinks no further for now.
        capacity_ = std::max(n, ring_.size());
        return;
    }
    if (n != ring_.size() || n < count_) {
        // Oldest first again, the newest n kept.
        std::vector<TrafficEntry> kept;
        const std::size_t keep = std::min(count_, n);
        kept.reserve(keep);
        for (std::size_t i = count_ - keep; i < count_; ++i)
            kept.push_back(std::move(ring_[(oldest_ + i) % ring_.size()]));
        ring_ = std::move(kept);
        oldest_ = 0;
        count_ = keep;
    }
    capacity_ = n;
}

TrafficEntry* Traffic::open_other() {
    if (open_ || telling_)
        return nullptr;
    std::size_t at = 0;
    if (count_ == ring_.size() && oldest_ == 0 && ring_.size() < capacity_) {
        // Still filling: the ring grows (it is oldest first until it wraps).
        ring_.emplace_back();
        at = ring_.size() - 1;
    } else if (count_ == ring_.size() || count_ >= capacity_) {
        // Full: the oldest entry drops out, and the call fills its slot.
        at = oldest_;
        oldest_ = (oldest_ + 1) % ring_.size();
        --count_;
    } else {
        at = (oldest_ + count_) % ring_.size();
    }
    return take_slot(at);
}

void Traffic::record_held() {
    std::vector<TrafficEntry> held = std::move(held_);
    held_.clear();
    for (TrafficEntry& e : held)
        record(std::move(e));
}

void Traffic::record(TrafficEntry&& e) {
    if (open_ || telling_) {
        held_.push_back(std::move(e));
        return;
    }
    TrafficEntry* slot = open();
    *slot = std::move(e);
    commit();
}

void Traffic::tell(const TrafficEntry& e) {
    if (streaming_) {
        stream_ << to_json(e) << '\n';
        stream_.flush();
    }
    // Every call is recorded, so the observers are walked in place rather than copied. One may
    // remove itself (or another) meanwhile: it is then only marked, and goes once the outermost
    // walk is over; one added meanwhile sees the next entry on. Each observer lives on the
    // heap, so that one added meanwhile moves none that is running.
    ++walking_;
    const std::size_t n = observers_.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (observers_[i].first != kRemoved)
            (*observers_[i].second)(e);
    }
    if (--walking_ == 0 && gaps_) {
        gaps_ = false;
        std::erase_if(observers_, [](const auto& o) { return o.first == kRemoved; });
    }
}

int Traffic::add_observer(Observer fn) {
    const int id = next_observer_++;
    observers_.emplace_back(id, std::make_unique<Observer>(std::move(fn)));
    return id;
}

void Traffic::remove_observer(int id) {
    if (walking_ > 0) {
        for (auto& o : observers_) {
            if (o.first == id) {
                o.first = kRemoved;
                gaps_ = true;
            }
        }
        return;
    }
    std::erase_if(observers_, [id](const auto& o) { return o.first == id; });
}

bool Traffic::stream_to(const std::string& path) {
    stop_stream();
    stream_.open(path, std::ios::out | std::ios::trunc);
    streaming_ = stream_.is_open();
    return streaming_;
}

void Traffic::stop_stream() {
    if (stream_.is_open())
        stream_.close();
    streaming_ = false;
}

bool Traffic::write_jsonl(const std::string& path) const {
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (!out)
        return false;
    for (const TrafficEntry& e : entries())
        out << to_json(e) << '\n';
    out.flush();
    return static_cast<bool>(out);
}

std::string Traffic::to_json(const TrafficEntry& e) const {
    char num[64];
    std::string s = "{\"t\":";
    std::snprintf(num, sizeof num, "%.9f", duration_to_seconds(e.t - start_));
    s += num;
    s += ",\"seq\":" + std::to_string(e.seq);
    // Operation and value names are the simulator's own identifiers: no escaping needed.
    s += ",\"op\":\"";
    s += e.op;
    s += '"';
    if (e.has_handle)
        s += ",\"handle\":" + std::to_string(e.handle);
    s += ",\"bridge\":" + std::to_string(e.bridge);
    s += ",\"status\":" + std::to_string(e.status);
    s += ",\"status_name\":\"" + std::string(FT_StatusName(e.status)) + "\"";
    for (const auto& [name, value] : e.values) {
        s += ",\"";
        s += name;
        s += "\":" + std::to_string(value);
    }
    if (e.direction != TrafficEntry::Direction::None) {
        const bool out = e.direction == TrafficEntry::Direction::Out;
        s += ",\"requested\":" + std::to_string(e.requested);
        s += out ? ",\"written\":" : ",\"read\":";
        s += std::to_string(e.done);
        s += ",\"data\":\"" + to_hex(e.data) + "\"";
    }
    if (!e.fault.empty())
        s += ",\"fault\":\"" + e.fault + "\"";
    s += "}";
    return s;
}

}  // namespace veld::sim
