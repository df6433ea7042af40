#pragma once
// The virtual bench: the bridges attached to the computer, in enumeration order, each possibly
// carrying the VELD_5170-EV board, plus the fault rules, the timed plug events, the traffic
// record and the pin trace. The FT_* functions of the simulated backend work on it; tests, the
// bench window and the sim executable steer it through this API. Everything runs on the
// program's one thread, so nothing here is locked.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/d2xx/d2xx.h"
#include "sim/bitbang.h"
#include "sim/channel.h"
#include "sim/faults.h"
#include "sim/traffic.h"
#include "sim/vcd_writer.h"

namespace veld::sim {

using BridgeId = int;

inline constexpr const char* kBoardDescription = "VELD_5170-EV";
inline constexpr const char* kDefaultSerial = "TV5170A7";

/// Longest texts the device record holds: the description field is 64 bytes with its NUL,
/// the serial field 16 bytes (an FT2232H serial leaves room for the channel letter).
inline constexpr std::size_t kMaxDescription = 63;
inline constexpr std::size_t kMaxSerial = 16;

struct BridgeSpec {
    std::string description = kBoardDescription;
    std::string serial = kDefaultSerial;
    std::uint32_t type = FT_DEVICE_232H;  ///< FT_DEVICE_232H or FT_DEVICE_2232H
    std::uint32_t location = 0;           ///< LocId; 0 picks one from the bridge's id
    bool board = true;                    ///< carries the switch and the generator
    /// The board's switch side (switch and generator) has its supply; it does not come with
    /// the USB plug. Without it the switch answers nothing and latches nothing.
    bool switch_supply = true;
    bool plugged = true;
    bool open_elsewhere = false;            ///< another process holds it
    bool no_access = false;                 ///< the user may not open its device node
    std::optional<FT_HANDLE> handle_field;  ///< ftHandle shown while no one here has it open
};

/// Behaviour the hardware notes leave open, and the versions the library reports.
struct BenchOptions {
    bool latency_hold = true;                    ///< answers wait for the latency timer unless 0x87
    std::uint32_t library_version = 0x00030216;  ///< "3.02.16"
    std::uint32_t driver_version = 0x00021236;   ///< "2.12.36"
    bool undriven_high = true;                   ///< floating inputs read high (pull-ups)
    BitModeReset bitmode_reset = BitModeReset::UartPins;  ///< the lines in the reset bit mode
    /// The chip's own buffers fill and push back, as they do for a host that reads only when
    /// asked (libusb's clients); off, a host driver drains the chip at once (FTDI's D2XX).
    /// The door sets it, not the bench: a reset keeps it.
    bool chip_buffers = false;
    bool channel_suffix_on_description = true;    ///< FT2232H descriptions end in " A"/" B"
    bool live_pattern_select = false;             ///< see PrbsGenerator
    EngineModel engine;                           ///< unconfirmed engine behaviour
    bool switch_latch_needs_whole_bytes = false;  ///< see Max14662
    /// How late FTDI's driver brings each answer into its queue (the D2XX door only: the door
    /// that sets chip_buffers reads the chip itself).
    TransferDelayRule usb_delay;
};

/// What a timed event does to a bridge: its USB plug, or the supply of its board's switch side.
enum class PlugAction : std::uint8_t { Plug, Unplug, Replug, SwitchOff, SwitchOn };

/// A plug or switch-supply event at a moment of veld::clock().
struct TimedEvent {
    Duration at{};
    PlugAction action = PlugAction::Unplug;
    BridgeId bridge = 0;
};

struct LoadResult {
    bool ok = false;
    std::vector<std::string> errors;
};

class Bridge {
  public:
    Bridge(BridgeId id, const BridgeSpec& spec, const BenchOptions& options, Duration now);

    [[nodiscard]] BridgeId id() const { return id_; }
    [[nodiscard]] const BridgeSpec& spec() const { return spec_; }
    BridgeSpec& spec() { return spec_; }
    [[nodiscard]] bool plugged() const { return plugged_; }
    /// Counts plug-ins: a handle opened before the last one is stale.
    [[nodiscard]] std::uint32_t generation() const { return generation_; }
    [[nodiscard]] std::size_t channel_count() const { return channels_.size(); }
    Channel& channel(std::size_t i) { return *channels_.at(i); }
    [[nodiscard]] const Channel& channel(std::size_t i) const { return *channels_.at(i); }

    /// Power comes with the plug: the chip and the board start from power-up.
    void plug(Duration now);
    void unplug();
    /// Switches the supply of the board's switch side (Channel::set_switch_supply).
    void set_switch_supply(bool on, Duration now);
    /// Times the switch side's supply went off or came back since the bridge was added.
    [[nodiscard]] std::uint32_t switch_supply_changes() const { return supply_changes_; }
    void apply(const BenchOptions& options);
    /// Puts out the bit-bang bytes due by @p now on every channel.
    void catch_up(Duration now) {
        for (const auto& c : channels_)
            c->catch_up(now);
    }

    /// The chip's configuration EEPROM, in 16-bit words; empty until the USB door first reads
    /// it (it then holds the programmed image of the chip's type). It keeps its words across
    /// plugs, as the chip's EEPROM does.
    std::vector<std::uint16_t> eeprom;

  private:
    BridgeId id_;
    BridgeSpec spec_;
    bool plugged_ = false;
    std::uint32_t generation_ = 0;
    std::uint32_t supply_changes_ = 0;
    std::vector<std::unique_ptr<Channel>> channels_;
};

/// One node of the device list, as the last FT_CreateDeviceInfoList saw it.
struct SnapshotNode {
    BridgeId bridge = 0;
    std::size_t channel = 0;
    FT_DEVICE_LIST_INFO_NODE info{};
};

struct OpenHandle {
    BridgeId bridge = 0;
    std::size_t channel = 0;
    std::uint32_t generation = 0;
};

class Bench {
  public:
    Bench();

    /// The default bench: one FT232H "VELD_5170-EV", serial "TV5170A7", with the board,
    /// plugged in; default options, no faults, no events, an empty record, no trace.
    void reset();
    /// Removes every bridge (handles held on them become stale).
    void clear();

    BridgeId add_bridge(const BridgeSpec& spec);
    void remove_bridge(BridgeId id);
    void plug(BridgeId id);
    void unplug(BridgeId id);
    /// Unplug and plug again at once.
    void replug(BridgeId id);
    void set_open_elsewhere(BridgeId id, bool on);
    /// The device node's permissions refuse the user (no udev rule): every open fails.
    void set_no_access(BridgeId id, bool on);
    /// Switches the supply of the board's switch side on @p id: off, the switch answers
    /// nothing and latches nothing; on again, its register starts at 0x00.
    void set_switch_supply(BridgeId id, bool on);
    /// What the record's ftHandle shows while no one here has the bridge open (-1 in some
    /// scenarios); std::nullopt goes back to 0.
    void set_handle_field(BridgeId id, std::optional<FT_HANDLE> value);

    [[nodiscard]] const BenchOptions& options() const { return options_; }
    /// Replaces the options; bridges take them at once.
    void set_options(const BenchOptions& options);

    FaultSet& faults() { return faults_; }
    void add_event(const TimedEvent& e);
    void clear_events() { events_.clear(); }
    /// Runs the timed events that are due at veld::clock().now(), and puts out the bit-bang
    /// bytes due by then.
    void poll() {
        if (BitBang::any_waiting() || !events_.empty())
            poll_due(clock().now());
    }
    /// poll() at @p now, the time on veld::clock().
    void poll(Duration now) {
        // Asked on every bridge call, and nearly always nothing is due.
        if (BitBang::any_waiting() || (!events_.empty() && events_.front().at <= now))
            poll_due(now);
    }
    /// When the next timed event is due, if any.
    [[nodiscard]] std::optional<Duration> next_event() const;

    Traffic& traffic() { return traffic_; }
    [[nodiscard]] const Traffic& traffic() const { return traffic_; }
    /// Writes the traffic record held in memory as JSON Lines.
    [[nodiscard]] bool write_log(const std::string& path) const;
    /// Streams every later call to @p path as JSON Lines, each line flushed.
    [[nodiscard]] bool stream_log(const std::string& path);

    /// Starts a VCD trace of a channel's lines (default: the first bridge carrying the board).
    [[nodiscard]] bool start_trace(const std::string& path, std::optional<BridgeId> id = {},
                                   std::size_t channel = 0);
    void stop_trace();
    [[nodiscard]] bool tracing() const { return trace_.active(); }
    /// Hands the trace written so far to its file.
    void flush_trace() { trace_.flush(); }

    /// Replaces the bench with the one @p text describes; on an error nothing changes.
    LoadResult load_bench_text(std::string_view text);
    LoadResult load_bench_file(const std::string& path);

    // --- Queries -----------------------------------------------------------------------------
    [[nodiscard]] std::vector<BridgeId> bridge_ids() const;
    Bridge* bridge(BridgeId id);
    [[nodiscard]] const Bridge* bridge(BridgeId id) const;
    /// The first bridge carrying the board, if any.
    [[nodiscard]] std::optional<BridgeId> board_bridge() const;
    /// Switch states of the board on @p id (channel A), or std::nullopt without a board.
    [[nodiscard]] std::optional<std::uint8_t> switch_state(BridgeId id) const;
    /// @return true when @p id carries a board whose switch side has its supply.
    [[nodiscard]] bool switch_powered(BridgeId id) const;
    PrbsGenerator* generator(BridgeId id);
    /// Levels of the sixteen lines of a channel.
    [[nodiscard]] std::uint16_t pin_levels(BridgeId id, std::size_t channel = 0) const;
    [[nodiscard]] const MpsseEngine* engine(BridgeId id, std::size_t channel = 0) const;
    [[nodiscard]] const std::map<FT_HANDLE, OpenHandle>& handles() const { return handles_; }

    // --- Used by the FT_* functions ---------------------------------------------------------
    void take_snapshot();
    [[nodiscard]] const std::vector<SnapshotNode>& snapshot() const { return snapshot_; }
    /// Opens the channel at node @p index of the bridges attached now, as the driver does: a
    /// plug or unplug since the last snapshot shifts the index.
    FT_STATUS open(int index, FT_HANDLE& handle);
    /// The list record of the channel behind open @p handle, texts included.
    FT_STATUS describe(FT_HANDLE handle, FT_DEVICE_LIST_INFO_NODE& node);
    /// Finds the live channel of @p handle: FT_INVALID_HANDLE for a handle never given or
    /// closed, FT_IO_ERROR for one whose bridge was pulled since.
    FT_STATUS lookup(FT_HANDLE handle, Bridge*& bridge, Channel*& channel) {
        const LastLookup& last = last_lookup_;
        if (handle != last.handle || handle == FT_NOT_OPEN)
            return lookup_anew(handle, bridge, channel);
        bridge = nullptr;
        channel = nullptr;
        if (!last.bridge->plugged() || last.bridge->generation() != last.generation)
            return FT_IO_ERROR;
        bridge = last.bridge;
        channel = last.channel;
        return FT_OK;
    }
    /// Releases @p handle (also a stale one). @return FT_INVALID_HANDLE for an unknown one.
    FT_STATUS close(FT_HANDLE handle);
    /// The bridge at node @p index of the bridges attached now, or -1.
    [[nodiscard]] BridgeId attached_bridge(int index) const;

  private:
    /// poll() when something may be due at @p now.
    void poll_due(Duration now);
    /// lookup() for a handle other than the last one.
    FT_STATUS lookup_anew(FT_HANDLE handle, Bridge*& bridge, Channel*& channel);
    void fill_node(const Bridge& b, std::size_t channel, FT_DEVICE_LIST_INFO_NODE& node) const;
    /// The channel at node @p index of the bridges attached now, if any.
    [[nodiscard]] std::optional<SnapshotNode> attached_node(int index) const;

    BenchOptions options_;
    std::vector<std::unique_ptr<Bridge>> bridges_;  ///< enumeration order
    BridgeId next_bridge_ = 1;
    std::vector<SnapshotNode> snapshot_;
    std::map<FT_HANDLE, OpenHandle> handles_;
    FT_HANDLE next_handle_ = 0x51700001;  ///< never reused in a run
    FaultSet faults_;
    /// The handle lookup() found last, with what it found: a program makes nearly every call
    /// on one handle. Forgotten whenever a handle or a bridge comes or goes.
    struct LastLookup {
        FT_HANDLE handle = FT_NOT_OPEN;
        Bridge* bridge = nullptr;
        Channel* channel = nullptr;
        std::uint32_t generation = 0;
    };
    LastLookup last_lookup_;
    std::vector<TimedEvent> events_;  ///< ordered by time
    Traffic traffic_;
    VcdWriter trace_;
};

/// The bench the FT_* functions work on.
Bench& bench();

}  // namespace veld::sim
