/*
 * Simulates a bench of USB-to-serial bridges as the driver layer sees them: device lists, handles,
 * plug events, pin levels and bench files. Each Bridge owns one channel, or two for an FT2232H,
 * and applies the bench's options to them. Bench owns the bridges, the open handles, a
 * time-ordered event queue and the last device list taken. A handle records the bridge's plug
 * generation when opened, so any handle from before an unplug fails once the bridge is gone or
 * plugged again. bench() gives the one instance, and poll_due must be called as the clock advances
 * for timed events and bit-bang output to take effect.
 */
#include "sim/bench.h"

#include <algorithm>
#include <cstring>

#include "platform/files/read_file.h"
#include "sim/bench_file.h"
#include "sim/bitbang.h"

namespace veld::sim {

namespace {

// Vendor ID in the high 16 bits, product ID in the low 16, as the list node's ID field holds them.
constexpr std::uint32_t kVidPid232H = 0x04036014;
constexpr std::uint32_t kVidPid2232H = 0x04036010;

/// Copies @p s into a fixed field; a text that fills the field keeps no NUL.
template <std::size_t N>
void put_text(char (&field)[N], const std::string& s) {
    // Zero-fills first, so a shorter text keeps NUL padding; with N = 16 and a 20-byte text, 16
    // bytes are copied and no NUL remains.
    std::memset(field, 0, N);
    std::memcpy(field, s.data(), std::min(N, s.size()));
}

}  // namespace

// --- Bridge --------------------------------------------------------------------------------

Bridge::Bridge(BridgeId id, const BridgeSpec& spec, const BenchOptions& options, Duration now)
    : id_(id), spec_(spec) {
    // An FT2232H gets two channels; every other type gets one.
    const std::size_t n = spec.type == FT_DEVICE_2232H ? 2 : 1;
    for (std::size_t i = 0; i < n; ++i) {
        // Only channel A is wired to the board.
        channels_.push_back(std::make_unique<Channel>(spec.board && i == 0));
    }
    // Only the first channel carries the switch supply, as only channel A reaches the board.
    channels_.front()->set_switch_supply(spec.switch_supply, now);
    apply(options);
    if (spec.plugged)
        plug(now);
}

void Bridge::apply(const BenchOptions& options) {
    // Each bridge takes eight stream numbers starting at id * 8, one per channel, so bridge 3 uses
    // streams 24 and 25 and no two bridges share one.
    std::uint64_t stream = static_cast<std::uint64_t>(id_) * 8;
    for (auto& c : channels_) {
        c->transfer.set(options.usb_delay, stream++, !options.chip_buffers);
        c->latency_hold = options.latency_hold;
        c->bitmode_reset = options.bitmode_reset;
        // FT232H: 1 KiB each way; FT2232H: 4 KiB each way per channel.
        const std::size_t buffer = spec_.type == FT_DEVICE_2232H ? 4096 : 1024;
        // A chip buffer size of 0 stands for chip buffers turned off.
        c->chip_buffer = options.chip_buffers ? buffer : 0;
        c->engine.model = options.engine;
        // True for the FT232H only.
        c->engine.has_drive_zero_only = spec_.type != FT_DEVICE_2232H;
        if (c->max14662() != nullptr) {
            c->max14662()->latch_needs_whole_bytes = options.switch_latch_needs_whole_bytes;
        }
        // The undriven level takes effect at the channel engine's own current time.
        c->bus.set_undriven_level(options.undriven_high, c->engine.now());
        if (c->generator() != nullptr)
            c->generator()->live_pattern_select = options.live_pattern_select;
    }
}

// Plugging twice is a no-op. Each real plug raises the generation, which makes handles opened
// before an unplug fail in lookup_anew and close.
void Bridge::plug(Duration now) {
    if (plugged_)
        return;
    plugged_ = true;
    spec_.plugged = true;
    ++generation_;
    for (auto& c : channels_)
        c->power_up(now);
}

// Handle entries stay in the bench's map; only the channel forgets its handle and drops received
// data.
void Bridge::unplug() {
    if (!plugged_)
        return;
    plugged_ = false;
    spec_.plugged = false;
    for (auto& c : channels_) {
        c->open_handle = 0;
        c->purge_rx();
    }
}

// Only a real change on a board bridge is counted; setting the same value again is not.
void Bridge::set_switch_supply(bool on, Duration now) {
    if (spec_.board && on != spec_.switch_supply)
        ++supply_changes_;
    spec_.switch_supply = on;
    channels_.front()->set_switch_supply(on, now);
}

// --- Bench ---------------------------------------------------------------------------------

Bench::Bench() {
    reset();
}

// Built on first use, then shared by the whole process.
Bench& bench() {
    static Bench instance;
    return instance;
}

// Chip buffers survive a reset while every other option returns to its default. A reset bench
// always holds one default bridge.
void Bench::reset() {
    clear();
    const bool chip_buffers = options_.chip_buffers;
    options_ = BenchOptions{};
    options_.chip_buffers = chip_buffers;
    faults_.clear();
    events_.clear();
    traffic_.stop_stream();
    traffic_.restart(clock().now());
    add_bridge(BridgeSpec{});
}

// The cached lookup points into the bridges being destroyed, so it is dropped with them;
// next_bridge_ keeps counting, so ids are never reused.
void Bench::clear() {
    stop_trace();
    bridges_.clear();
    last_lookup_ = {};
    snapshot_.clear();
    // Handles on removed bridges stay known, so that they fail as stale rather than unknown.
}

// Trims the description and serial to what a node can show; a dual bridge keeps one serial byte
// free for the channel letter fill_node appends. Any type other than FT2232H becomes FT232H. A
// location of 0 means unset: bridge 2 gets 0x1020, and fill_node adds the channel index, giving
// 0x1020 and 0x1021.
BridgeId Bench::add_bridge(const BridgeSpec& spec) {
    BridgeSpec s = spec;
    if (s.description.size() > kMaxDescription)
        s.description.resize(kMaxDescription);
    const std::size_t serial_room = s.type == FT_DEVICE_2232H ? kMaxSerial - 1 : kMaxSerial;
    if (s.serial.size() > serial_room)
        s.serial.resize(serial_room);
    if (s.type != FT_DEVICE_2232H)
        s.type = FT_DEVICE_232H;
    const BridgeId id = next_bridge_++;
    if (s.location == 0)
        s.location = 0x1000u + 0x10u * static_cast<std::uint32_t>(id);
    bridges_.push_back(std::make_unique<Bridge>(id, s, options_, clock().now()));
    return id;
}

// An unknown id does nothing. Any active trace stops, whichever bridge it follows, since it may
// watch this bridge's bus.
void Bench::remove_bridge(BridgeId id) {
    const Bridge* b = bridge(id);
    if (b == nullptr)
        return;
    if (trace_.active())
        stop_trace();
    bridges_.erase(std::remove_if(bridges_.begin(), bridges_.end(),
                                  [id](const auto& p) { return p->id() == id; }),
                   bridges_.end());
    last_lookup_ = {};
}

Bridge* Bench::bridge(BridgeId id) {
    for (auto& b : bridges_) {
        if (b->id() == id)
            return b.get();
    }
    return nullptr;
}

const Bridge* Bench::bridge(BridgeId id) const {
    for (const auto& b : bridges_) {
        if (b->id() == id)
            return b.get();
    }
    return nullptr;
}

std::vector<BridgeId> Bench::bridge_ids() const {
    std::vector<BridgeId> ids;
    for (const auto& b : bridges_)
        ids.push_back(b->id());
    return ids;
}

void Bench::plug(BridgeId id) {
    if (Bridge* b = bridge(id))
        b->plug(clock().now());
}

void Bench::unplug(BridgeId id) {
    if (Bridge* b = bridge(id))
        b->unplug();
}

// Leaves any known bridge plugged with a new generation, even one that was already unplugged.
void Bench::replug(BridgeId id) {
    unplug(id);
    plug(id);
}

void Bench::set_open_elsewhere(BridgeId id, bool on) {
    if (Bridge* b = bridge(id))
        b->spec().open_elsewhere = on;
}

void Bench::set_no_access(BridgeId id, bool on) {
    if (Bridge* b = bridge(id))
        b->spec().no_access = on;
}

void Bench::set_switch_supply(BridgeId id, bool on) {
    if (Bridge* b = bridge(id))
        b->set_switch_supply(on, clock().now());
}

void Bench::set_handle_field(BridgeId id, std::optional<FT_HANDLE> value) {
    if (Bridge* b = bridge(id))
        b->spec().handle_field = value;
}

// Replaces all options at once and reapplies them to every existing bridge.
void Bench::set_options(const BenchOptions& options) {
    options_ = options;
    for (auto& b : bridges_)
        b->apply(options_);
}

// upper_bound keeps events due at the same time in the order they were added.
void Bench::add_event(const TimedEvent& e) {
    const auto pos =
        std::upper_bound(events_.begin(), events_.end(), e,
                         [](const TimedEvent& a, const TimedEvent& b) { return a.at < b.at; });
    events_.insert(pos, e);
}

std::optional<Duration> Bench::next_event() const {
    if (events_.empty())
        return std::nullopt;
    return events_.front().at;
}

// Bridges catch up only while bit-bang output is waiting, and only plugged ones. Each due event is
// taken off the queue before it runs.
void Bench::poll_due(Duration now) {
    // Bit-bang bytes go out by themselves on the chip: the board shows them when they are due.
    if (BitBang::any_waiting()) {
        for (const auto& b : bridges_) {
            if (b->plugged())
                b->catch_up(now);
        }
    }
    while (!events_.empty() && events_.front().at <= now) {
        const TimedEvent e = events_.front();
        events_.erase(events_.begin());
        switch (e.action) {
            case PlugAction::Plug:
                plug(e.bridge);
                break;
            case PlugAction::Unplug:
                unplug(e.bridge);
                break;
            case PlugAction::Replug:
                replug(e.bridge);
                break;
            case PlugAction::SwitchOff:
            case PlugAction::SwitchOn:
                set_switch_supply(e.bridge, e.action == PlugAction::SwitchOn);
                break;
        }
    }
}

bool Bench::write_log(const std::string& path) const {
    return traffic_.write_jsonl(path);
}

bool Bench::stream_log(const std::string& path) {
    return traffic_.stream_to(path);
}

// Picks the bridge given, else the board bridge, else the first one; it fails with no bridge or a
// channel out of range. The trace starts at the later of the engine's time and the bench clock's.
bool Bench::start_trace(const std::string& path, std::optional<BridgeId> id, std::size_t channel) {
    if (!id)
        id = board_bridge();
    if (!id && !bridges_.empty())
        id = bridges_.front()->id();
    Bridge* b = id ? bridge(*id) : nullptr;
    if (b == nullptr || channel >= b->channel_count())
        return false;
    Channel& c = b->channel(channel);
    const PinTime now = std::max(c.engine.now(), to_pin_time(clock().now()));
    return trace_.start(path, c.bus, now, b->spec().serial);
}

void Bench::stop_trace() {
    trace_.stop();
}

std::optional<BridgeId> Bench::board_bridge() const {
    for (const auto& b : bridges_) {
        if (b->spec().board)
            return b->id();
    }
    return std::nullopt;
}

// Known only for a bridge whose first channel has the board.
std::optional<std::uint8_t> Bench::switch_state(BridgeId id) const {
    const Bridge* b = bridge(id);
    if (b == nullptr || !b->channel(0).has_board())
        return std::nullopt;
    return b->channel(0).max14662()->switches();
}

bool Bench::switch_powered(BridgeId id) const {
    const Bridge* b = bridge(id);
    return b != nullptr && b->channel(0).switch_powered();
}

PrbsGenerator* Bench::generator(BridgeId id) {
    Bridge* b = bridge(id);
    return b == nullptr ? nullptr : b->channel(0).generator();
}

// An unknown bridge or channel reads as all pins low.
std::uint16_t Bench::pin_levels(BridgeId id, std::size_t channel) const {
    const Bridge* b = bridge(id);
    if (b == nullptr || channel >= b->channel_count())
        return 0;
    return b->channel(channel).bus.levels();
}

const MpsseEngine* Bench::engine(BridgeId id, std::size_t channel) const {
    const Bridge* b = bridge(id);
    if (b == nullptr || channel >= b->channel_count())
        return nullptr;
    return &b->channel(channel).engine;
}

// --- Enumeration and handles ---------------------------------------------------------------

void Bench::fill_node(const Bridge& b, std::size_t channel, FT_DEVICE_LIST_INFO_NODE& node) const {
    node = FT_DEVICE_LIST_INFO_NODE{};
    const BridgeSpec& s = b.spec();
    const Channel& c = b.channel(channel);
    if (s.open_elsewhere) {
        // Another process holds it: the driver shows the open flag and nothing else.
        node.Flags = FT_FLAGS_OPENED;
        node.Type = FT_DEVICE_UNKNOWN;
        return;
    }
    const bool dual = s.type == FT_DEVICE_2232H;
    node.Flags = FT_FLAGS_HISPEED | (c.open_handle != 0 ? FT_FLAGS_OPENED : 0u);
    node.Type = s.type;
    node.ID = dual ? kVidPid2232H : kVidPid232H;
    // FTDI's driver gives no location for a device that is open when the list is taken,
    // whoever holds it.
    node.LocId = c.open_handle != 0 ? 0u : s.location + static_cast<std::uint32_t>(channel);
    std::string serial = s.serial;
    std::string description = s.description;
    if (dual) {
        const char letter = static_cast<char>('A' + channel);
        serial.push_back(letter);
        if (options_.channel_suffix_on_description) {
            description = description.substr(0, kMaxDescription - 2) + ' ' + letter;
        }
    }
    put_text(node.SerialNumber, serial);
    put_text(node.Description, description);
    if (c.open_handle != 0) {
        node.ftHandle = c.open_handle;
    } else {
        node.ftHandle = s.handle_field.value_or(0);
    }
}

// Lists plugged bridges only, one node per channel, in bridge order.
void Bench::take_snapshot() {
    snapshot_.clear();
    for (const auto& b : bridges_) {
        if (!b->plugged())
            continue;
        for (std::size_t i = 0; i < b->channel_count(); ++i) {
            SnapshotNode n;
            n.bridge = b->id();
            n.channel = i;
            fill_node(*b, i, n.info);
            snapshot_.push_back(n);
        }
    }
}

// Counts channels of plugged bridges in the same order as take_snapshot, but from the bridges as
// they are now. With a plugged FT2232H, an unplugged FT232H and a plugged FT232H, indices 0 and 1
// name the first bridge's channels, 2 the third bridge, and 3 nothing.
std::optional<SnapshotNode> Bench::attached_node(int index) const {
    if (index < 0)
        return std::nullopt;
    std::size_t left = static_cast<std::size_t>(index);
    for (const auto& b : bridges_) {
        if (!b->plugged())
            continue;
        if (left < b->channel_count())
            return SnapshotNode{b->id(), left, {}};
        left -= b->channel_count();
    }
    return std::nullopt;
}

// -1 when the index names no attached channel.
BridgeId Bench::attached_bridge(int index) const {
    const std::optional<SnapshotNode> n = attached_node(index);
    return n ? n->bridge : -1;
}

FT_STATUS Bench::describe(FT_HANDLE handle, FT_DEVICE_LIST_INFO_NODE& node) {
    Bridge* b = nullptr;
    Channel* c = nullptr;
    if (const FT_STATUS s = lookup(handle, b, c); s != FT_OK)
        return s;
    // Once lookup has returned FT_OK, the handle's entry holds the channel to describe.
    fill_node(*b, handles_.at(handle).channel, node);
    return FT_OK;
}

// Refuses a channel that is already open here. Handle numbers only grow, so a closed handle is
// never handed out again. The new handle's settings start fresh except for the bit mask and bit
// mode, which carry over.
FT_STATUS Bench::open(int index, FT_HANDLE& handle) {
    // The driver takes the index in the list as it stands at the call, not as it was listed.
    const std::optional<SnapshotNode> found = attached_node(index);
    if (!found)
        return FT_DEVICE_NOT_FOUND;
    const SnapshotNode& n = *found;
    Bridge* b = bridge(n.bridge);
    if (b == nullptr || !b->plugged())
        return FT_DEVICE_NOT_FOUND;
    Channel& c = b->channel(n.channel);
    // Held by another process, or a device node the user may not open (no udev rule): the
    // driver refuses the open alike.
    if (b->spec().open_elsewhere || b->spec().no_access || c.open_handle != 0)
        return FT_DEVICE_NOT_OPENED;
    handle = next_handle_++;
    c.open_handle = handle;
    c.settings = HandleSettings{.bit_mask = c.settings.bit_mask, .bit_mode = c.settings.bit_mode};
    handles_[handle] = OpenHandle{n.bridge, n.channel, b->generation()};
    last_lookup_ = {};
    return FT_OK;
}

// Both outputs are null on failure. An unknown handle gives FT_INVALID_HANDLE; a removed,
// unplugged or replugged bridge gives FT_IO_ERROR. A success is cached in last_lookup_.
FT_STATUS Bench::lookup_anew(FT_HANDLE handle, Bridge*& b, Channel*& c) {
    b = nullptr;
    c = nullptr;
    const auto it = handles_.find(handle);
    if (handle == FT_NOT_OPEN || it == handles_.end())
        return FT_INVALID_HANDLE;
    Bridge* br = bridge(it->second.bridge);
    if (br == nullptr || !br->plugged() || br->generation() != it->second.generation) {
        return FT_IO_ERROR;
    }
    b = br;
    c = &br->channel(it->second.channel);
    last_lookup_ = LastLookup{handle, br, c, it->second.generation};
    return FT_OK;
}

// The entry is always erased, so a second close gives FT_INVALID_HANDLE. The channel is freed only
// under the same generation, so closing a stale handle cannot free a newer open of the replugged
// channel.
FT_STATUS Bench::close(FT_HANDLE handle) {
    const auto it = handles_.find(handle);
    if (handle == FT_NOT_OPEN || it == handles_.end())
        return FT_INVALID_HANDLE;
    Bridge* b = bridge(it->second.bridge);
    if (b != nullptr && b->plugged() && b->generation() == it->second.generation) {
        b->channel(it->second.channel).open_handle = 0;
    }
    handles_.erase(it);
    last_lookup_ = {};
    return FT_OK;
}

// --- Bench files ---------------------------------------------------------------------------

LoadResult Bench::load_bench_text(std::string_view text) {
    BenchDescription d;
    LoadResult r = parse_bench_text(text, d);
    if (!r.ok)
        return r;
    clear();
    faults_.clear();
    events_.clear();
    options_ = d.options;
    std::map<std::string, BridgeId> by_serial;
    std::vector<BridgeId> by_index;
    for (const BridgeSpec& s : d.bridges) {
        const BridgeId id = add_bridge(s);
        by_index.push_back(id);
        by_serial.emplace(s.serial, id);
    }
    // An index is tried before a serial, and neither means any bridge; at() throws
    // std::out_of_range for a reference that names no listed bridge.
    auto resolve = [&](const BridgeRef& ref) -> BridgeId {
        if (ref.index)
            return by_index.at(*ref.index);
        if (ref.serial)
            return by_serial.at(*ref.serial);
        return kAnyBridge;
    };
    // Event times count from the clock at load, so at_seconds 2.5 falls 2.5 s after this moment.
    const Duration now = clock().now();
    for (const FaultDescription& f : d.faults) {
        FaultRule rule = f.rule;
        rule.bridge = resolve(f.bridge);
        faults_.add(rule);
    }
    for (const EventDescription& e : d.events) {
        add_event(TimedEvent{now + seconds_to_duration(e.at_seconds), e.action, resolve(e.bridge)});
    }
    return r;
}

LoadResult Bench::load_bench_file(const std::string& path) {
    // Bench files are a few lines; anything past 1 MiB is not one.
    constexpr std::size_t kMaxFile = 1u << 20;
    // Refuse makes a file over the cap fail as TooLarge instead of being cut short.
    const files::ReadResult file =
        files::read_regular_file(path.c_str(), kMaxFile, files::Overflow::Refuse);
    if (file.status == files::ReadStatus::TooLarge)
        return LoadResult{false, {"bench file larger than 1 MiB"}};
    if (file.status != files::ReadStatus::Ok) {
        return LoadResult{false,
                          {"cannot open bench file \"" + path + "\": it " +
                           files::describe_failure(file, kMaxFile)}};
    }
    return load_bench_text(file.text);
}

}  // namespace veld::sim
