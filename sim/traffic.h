#pragma once
// The record of every bridge call the program made: operation, arguments, status, the bytes
// that went out or came in, and the time on veld::clock(). Kept in memory up to a bound (the
// oldest entries drop out) and, when asked, streamed to a JSON Lines file, one call a line,
// flushed line by line so the file is complete whenever the program stops.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/d2xx/d2xx.h"

namespace veld::sim {

/// Names in the record (operations, arguments, results) are the doors' string literals, held
/// where they stand rather than copied into each entry: a name given to an entry must live as
/// long as the program.
struct TrafficEntry {
    enum class Direction : std::uint8_t { None, Out, In };

    std::uint64_t seq = 0;    ///< 1 for the first call since the record began
    Duration t{};             ///< veld::clock() when the call began
    std::string_view op;      ///< "FT_Write", ...
    bool has_handle = false;  ///< the call takes a handle
    FT_HANDLE handle = 0;
    int bridge = -1;  ///< bridge id the call reached, -1 for none
    FT_STATUS status = FT_OK;
    std::vector<std::pair<std::string_view, std::int64_t>> values;  ///< named arguments and results
    Direction direction = Direction::None;
    std::uint32_t requested = 0;     ///< bytes asked to write or read
    std::uint32_t done = 0;          ///< bytes written or read
    std::vector<std::uint8_t> data;  ///< the bytes written or read
    std::string fault;               ///< kinds of the faults injected into this call, or empty
};

/// Upper-case hexadecimal digits, two per byte, no separators.
std::string to_hex(const std::vector<std::uint8_t>& bytes);

/// The entries a Traffic holds, oldest first: a view of its ring, valid until the next record.
class TrafficEntries {
  public:
    class const_iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = TrafficEntry;
        using difference_type = std::ptrdiff_t;
        using pointer = const TrafficEntry*;
        using reference = const TrafficEntry&;

        const_iterator() = default;
        const_iterator(const TrafficEntries* view, std::size_t i) : view_(view), i_(i) {}
        reference operator*() const { return (*view_)[i_]; }
        pointer operator->() const { return &(*view_)[i_]; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++i_;
            return before;
        }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }

      private:
        const TrafficEntries* view_ = nullptr;
        std::size_t i_ = 0;
    };

    TrafficEntries(const std::vector<TrafficEntry>& ring, std::size_t oldest, std::size_t count)
        : ring_(&ring), oldest_(oldest), count_(count) {}
    [[nodiscard]] std::size_t size() const { return count_; }
    [[nodiscard]] bool empty() const { return count_ == 0; }
    const TrafficEntry& operator[](std::size_t i) const {
        const std::size_t at = oldest_ + i;
        return (*ring_)[at < ring_->size() ? at : at - ring_->size()];
    }
    [[nodiscard]] const TrafficEntry& front() const { return (*this)[0]; }
    [[nodiscard]] const TrafficEntry& back() const { return (*this)[count_ - 1]; }
    [[nodiscard]] const_iterator begin() const { return {this, 0}; }
    [[nodiscard]] const_iterator end() const { return {this, count_}; }

  private:
    const std::vector<TrafficEntry>* ring_;
    std::size_t oldest_;
    std::size_t count_;
};

class Traffic {
  public:
    using Observer = std::function<void(const TrafficEntry&)>;

    /// Forgets every entry; times count from @p start from now on.
    void restart(Duration start);
    /// Opens the next entry, empty, for a call to fill in place; commit() adds it to the
    /// record. The entry keeps the buffers of the one it replaces in the ring, so that a call
    /// recorded this way allocates and moves nothing once the ring is full. While it is open it
    /// is not among entries() (and with the ring full, neither is the oldest, which it
    /// replaces). @return nullptr while another entry is open or being told to the observers
    /// (a call made from an observer is recorded after the entry it sees).
    [[nodiscard]] TrafficEntry* open() {
        // Nearly every call finds the ring full: the oldest entry gives up its slot.
        if (open_ || telling_ || count_ != capacity_ || count_ != ring_.size())
            return open_other();
        const std::size_t at = oldest_;
        oldest_ = at + 1 == count_ ? 0 : at + 1;
        --count_;
        return take_slot(at);
    }
    void commit() {
        if (!open_)
            return;
        open_ = false;
        ++count_;
        TrafficEntry& e = ring_[open_at_];
        e.seq = next_seq_++;
        if (streaming_ || !observers_.empty()) {
            // The observers see the entry in its slot: meanwhile no call may take a slot, which
            // could move the ring (while it still grows) under them.
            telling_ = true;
            tell(e);
            telling_ = false;
        }
        // What was recorded meanwhile follows, in its order.
        if (!held_.empty())
            record_held();
    }
    /// Adds @p e to the record; while an entry is open or being told, after that one.
    void record(TrafficEntry&& e);

    [[nodiscard]] TrafficEntries entries() const { return {ring_, oldest_, count_}; }
    [[nodiscard]] std::uint64_t total() const { return next_seq_ - 1; }
    /// Entries kept in memory at most; older ones drop out (the stream keeps them all).
    void set_capacity(std::size_t n);
    static constexpr std::size_t kDefaultCapacity = 100'000;
    [[nodiscard]] Duration start() const { return start_; }

    /// @return an id for remove_observer().
    int add_observer(Observer fn);
    void remove_observer(int id);

    /// Streams every later entry to @p path (truncated first). @return false if it cannot be
    /// opened.
    bool stream_to(const std::string& path);
    void stop_stream();
    /// Writes the entries held in memory to @p path. @return false on an I/O error.
    [[nodiscard]] bool write_jsonl(const std::string& path) const;

    /// One JSON object, without line break: t (seconds since start), seq, op, handle (when the
    /// call takes one), bridge, status, status_name, the named values, for writes
    /// requested/written/data and for reads requested/read/data, and fault when injected.
    [[nodiscard]] std::string to_json(const TrafficEntry& e) const;

    /// Bytes of data an entry's buffer keeps for reuse; a larger one goes with its entry. The
    /// program's frames are a few dozen bytes; a ring full of slots that each kept a long
    /// write's room would hold far more than its entries.
    static constexpr std::size_t kKeptDataBytes = 256;

  private:
    /// open() where the ring is not full, or an entry is open.
    TrafficEntry* open_other();
    /// Opens the entry in slot @p at: cleared, the strings and vectors keep their room for this
    /// call; a large buffer (a long write) is let go, so that no slot keeps more than its own
    /// bytes for long.
    TrafficEntry* take_slot(std::size_t at) {
        TrafficEntry& e = ring_[at];
        if (e.data.capacity() > kKeptDataBytes)
            std::vector<std::uint8_t>().swap(e.data);
        e.seq = 0;
        e.t = Duration{};
        e.op = {};
        e.has_handle = false;
        e.handle = 0;
        e.bridge = -1;
        e.status = FT_OK;
        e.values.clear();
        e.direction = TrafficEntry::Direction::None;
        e.requested = 0;
        e.done = 0;
        e.data.clear();
        e.fault.clear();
        open_ = true;
        open_at_ = at;
        return &e;
    }
    /// Streams the entry just added and shows it to the observers.
    void tell(const TrafficEntry& e);
    /// Adds what was recorded while an entry was open.
    void record_held();

    /// Entries in a ring: the oldest at oldest_, count_ of them; it grows up to capacity_.
    std::vector<TrafficEntry> ring_;
    std::size_t oldest_ = 0;
    std::size_t count_ = 0;
    bool open_ = false;               ///< the slot after the newest entry is being filled
    bool telling_ = false;            ///< the newest entry is being told to the observers
    std::size_t open_at_ = 0;         ///< that slot
    std::vector<TrafficEntry> held_;  ///< recorded while an entry was open, to add after it
    std::size_t capacity_ = kDefaultCapacity;
    std::uint64_t next_seq_ = 1;
    Duration start_{};
    static constexpr int kRemoved = 0;  ///< the id of an observer removed during a walk
    std::vector<std::pair<int, std::unique_ptr<Observer>>> observers_;
    int walking_ = 0;    ///< nesting of walks over the observers
    bool gaps_ = false;  ///< removals during a walk left observers to drop
    int next_observer_ = 1;
    std::ofstream stream_;
    bool streaming_ = false;  ///< stream_ is open
};

}  // namespace veld::sim
