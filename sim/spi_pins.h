#pragma once
// The sixteen lines of one bridge channel: ADBUS0-7 (bits 0-7) and ACBUS0-7 (bits 8-15).
// Each line has an output latch and a direction (1 = output). An output line shows its latch;
// an input line shows what the outside drives (the switch's DOUT on SDI) or, when nothing
// drives it, the undriven level. The FT232H keeps weak pull-ups on its I/O lines, so that
// level is high by default (model choice, switchable).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/sim_time.h"

namespace veld::sim {

/// A run of clock periods as the MPSSE engine makes them (PinBus::clock): each bit is one
/// period of SCK, which leaves its rest level half a period after the bit starts (the opening
/// edge) and comes back half a period later (the closing edge); with 3-phase clocking a pause
/// follows. Data goes out on one line at one place in each period, and one line is looked at at
/// one place. Where data goes out and a line is looked at at the same edge, the look comes
/// first when the data changes after the edge, and last when it changes before it.
struct ClockRun {
    enum class Place : std::uint8_t {
        None,
        Start,          ///< data: at the start of the bit (the previous closing edge)
        BeforeOpening,  ///< at the opening edge, before it
        AfterOpening,   ///< at the opening edge, after it (data: after_edge)
        BeforeClosing,  ///< looks only
        AfterClosing,   ///< looks only
    };
    PinTime start = 0;
    PinTime half = 0;   ///< half a period
    PinTime pause = 0;  ///< after each bit
    std::uint8_t sck = 0;
    bool rest = false;  ///< SCK's level between bits
    unsigned bits = 0;  ///< at most 8

    Place out_at = Place::None;
    std::uint8_t out_line = 0;
    std::uint8_t out_bits = 0;      ///< bit i goes out i-th
    bool start_after_edge = false;  ///< data at the start of a bit after the first is after_edge

    Place look_at = Place::None;
    std::uint8_t look_line = 0;
    bool look_latch = false;  ///< takes the latch, not the level (loopback: DO inside the chip)

    /// A latch set before the bits, at the start (TMS commands hold DO), and one after them,
    /// at the end (DO going back after a write).
    bool lead = false;
    std::uint8_t lead_line = 0;
    bool lead_value = false;
    bool tail = false;
    std::uint8_t tail_line = 0;
    bool tail_value = false;

    /// When the last bit ends.
    [[nodiscard]] PinTime end() const {
        return start + static_cast<PinTime>(bits) * (half + half + pause);
    }
};

/// One change of the levels in a run, as a listener that takes runs is told of it (without
/// its time: such a listener acts on the order of the changes only).
struct PinChange {
    std::uint16_t before;
    std::uint16_t after;
};

/// What listeners drive in answer to the changes of a run: the lines driven after each change.
class RunDrives {
  public:
    static constexpr std::size_t kMaxChanges = 3 * 8 + 2;  ///< a ClockRun's latch sets
    /// After change @p change of the run, the outside drives @p bit to @p value.
    void drive(std::size_t change, int bit, bool value) {
        const auto m = static_cast<std::uint16_t>(1u << bit);
        Driven& d = after_[change];
        const std::uint32_t c = 1u << change;
        if ((touched_ & c) == 0) {
            touched_ |= c;
            d = Driven{0, 0};
        }
        d.mask |= m;
        d.value = static_cast<std::uint16_t>(value ? (d.value | m) : (d.value & ~m));
    }

  private:
    friend class PinBus;
    // Left uninitialised: a run has up to 26 changes and a byte drives after 8, each entry
    // set when first touched.
    struct Driven {
        std::uint16_t mask;
        std::uint16_t value;
    };
    static_assert(kMaxChanges <= 32);
    std::uint32_t touched_ = 0;  ///< the changes with drives, one bit each
    Driven after_[kMaxChanges];  ///< valid where touched_ says
};

/// A run as a listener that takes pulses is told of it, where the run moves no line that
/// listener watches but the clock: each bit is one pulse, the clock leaving its rest level at
/// the opening edge and coming back at the closing edge, every other line as it was except the
/// one the data goes out on. Levels only, without times and without what the listener drives.
struct ClockPulses {
    std::uint16_t levels = 0;  ///< every line's level as the run starts (the clock at rest)
    bool rest = false;         ///< the clock's level between pulses
    unsigned bits = 0;         ///< pulses, 1 to 8
    std::uint16_t data = 0;    ///< the line the data goes out on, as a mask, or 0 for none
    /// Its level just before each opening edge, pulse i in bit i, and before each closing edge.
    std::uint8_t data_at_opening = 0;
    std::uint8_t data_at_closing = 0;
};

/// What a listener that takes pulses drives in answer, on its one driven line: pulse i in bit i.
struct PulseDrives {
    std::uint8_t after_opening = 0;   ///< pulses after whose opening edge it drives the line
    std::uint8_t opening_levels = 0;  ///< to these levels
    std::uint8_t after_closing = 0;   ///< pulses after whose closing edge it drives the line
    std::uint8_t closing_levels = 0;  ///< to these levels
};

/// Something wired to the lines: the switch on the board, a trace writer.
class PinListener {
  public:
    virtual ~PinListener() = default;
    /// Levels changed at @p t. @p after_edge marks a data change that happens at the same
    /// instant as a clock edge but after it, so a receiver sampling on that edge saw the old
    /// level.
    virtual void on_levels(std::uint16_t before, std::uint16_t after, PinTime t,
                           bool after_edge) = 0;
    /// The host left the lines alone from @p from to @p to. Told only to listeners whose
    /// hears_idle() says so.
    virtual void on_idle(PinTime from, PinTime to) {
        static_cast<void>(from);  // only trace writers care about idle gaps
        static_cast<void>(to);
    }
    /// True for a listener that overrides on_idle(). Asked once, when it is added: the gaps
    /// come between all the host's writes, and most listeners do nothing with them.
    [[nodiscard]] virtual bool hears_idle() const { return false; }
    /// The lines whose changes this listener acts on: it is told only of changes that touch
    /// one of them (with every line's levels), so it must do nothing at all on the others.
    /// Asked once, when it is added. The switch watches CS and SCK only, so the clocked data
    /// and its own DOUT cost it nothing; a trace writer watches every line.
    [[nodiscard]] virtual std::uint16_t watched_lines() const { return 0xFFFF; }

    /// A listener that can take a run of changes at once (the switch a clocked byte) says so,
    /// and names the lines it may drive in answer. Runs go to it whole only where that changes
    /// nothing anyone sees: no other listener watches the lines the run moves or it drives.
    [[nodiscard]] virtual bool takes_runs() const { return false; }
    [[nodiscard]] virtual std::uint16_t driven_lines() const { return 0; }
    /// The changes of one run, in order, as on_levels() would have been told them, except that
    /// the levels leave out what the listener drives meanwhile; it records its drives in
    /// @p drives, by the index of the change they answer.
    virtual void on_run(const PinChange* changes, std::size_t n, RunDrives& drives) {
        static_cast<void>(changes);  // only listeners that take runs are handed one
        static_cast<void>(n);
        static_cast<void>(drives);
    }
    /// A listener that takes runs and drives one line at most may also take them as pulses
    /// (the switch: a clocked byte is a shift of its register). Runs go to it so where it is
    /// the only listener that takes runs, no one else watches a line the run moves, and of
    /// those lines it watches the clock only.
    [[nodiscard]] virtual bool takes_pulses() const { return false; }
    /// The pulses of one run; @return what it drives in answer.
    virtual PulseDrives on_pulses(const ClockPulses& pulses) {
        static_cast<void>(pulses);  // only listeners that take pulses are handed them
        return {};
    }
};

class PinBus {
  public:
    /// @return levels of all sixteen lines, ADBUS in bits 0-7.
    [[nodiscard]] std::uint16_t levels() const { return levels_; }
    [[nodiscard]] std::uint8_t low_levels() const { return static_cast<std::uint8_t>(levels_); }
    [[nodiscard]] std::uint8_t high_levels() const {
        return static_cast<std::uint8_t>(levels_ >> 8);
    }
    [[nodiscard]] std::uint16_t latches() const { return latch_; }
    [[nodiscard]] std::uint16_t directions() const { return dir_; }
    [[nodiscard]] bool level(int bit) const { return ((levels_ >> bit) & 1u) != 0; }
    [[nodiscard]] bool latch(int bit) const { return ((latch_ >> bit) & 1u) != 0; }

    /// Sets latch and direction of one byte (0 = ADBUS, 1 = ACBUS) at once, as 0x80/0x82 do.
    void set_byte(int which, std::uint8_t value, std::uint8_t direction, PinTime t);
    /// Sets the latch of one line (the engine clocking SCK, DO or TMS).
    void set_latch(int bit, bool value, PinTime t, bool after_edge = false) {
        const auto m = static_cast<std::uint16_t>(1u << bit);
        const auto latch = static_cast<std::uint16_t>(value ? (latch_ | m) : (latch_ & ~m));
        // The engine sets DO for every bit it clocks, mostly to the level it has: the levels
        // only change with the latch.
        if (latch == latch_)
            return;
        latch_ = latch;
        update(t, after_edge);
    }
    /// Drive-only-zero lines: a latch of 1 on such an output floats instead of driving high.
    void set_open_drain(std::uint16_t mask, PinTime t);
    /// The outside drives @p bit (an input) to @p value; release() stops driving it.
    void drive(int bit, bool value, PinTime t) {
        const auto m = static_cast<std::uint16_t>(1u << bit);
        // The switch drives DOUT again on every falling clock, mostly with the level it has.
        if ((ext_mask_ & m) != 0 && ((ext_value_ & m) != 0) == value)
            return;
        ext_mask_ |= m;
        ext_value_ = static_cast<std::uint16_t>(value ? (ext_value_ | m) : (ext_value_ & ~m));
        update(t, false);
    }
    void release(int bit, PinTime t);
    /// Level of an input line that nothing drives.
    void set_undriven_level(bool high, PinTime t);
    [[nodiscard]] bool undriven_level() const { return undriven_high_; }

    /// Clocks @p run: each latch it sets is a change of the lines as set_latch() makes it,
    /// and each look takes the line as it stands then. Listeners that take runs get the run
    /// whole, in one call, as its changes or as pulses, where no other listener watches what
    /// it moves (see PinListener).
    /// @return the lines looked at, the first in bit 0.
    std::uint8_t clock(const ClockRun& run);
    /// Runs that went to the listeners whole as their list of changes, not edge by edge.
    [[nodiscard]] std::uint64_t whole_runs() const { return whole_runs_; }
    /// Runs that went to the listeners as pulses (or to no one, no one watching their lines).
    [[nodiscard]] std::uint64_t pulse_runs() const { return pulse_runs_; }

    /// Power-up: every line an input, latches 0, nothing driven from outside except what the
    /// listeners drive again.
    void power_up(PinTime t);
    void idle(PinTime from, PinTime to);

    void add_listener(PinListener* l);
    void remove_listener(PinListener* l);

  private:
    struct Listening {
        PinListener* listener;  ///< nullptr: removed while being walked
        std::uint16_t watched;  ///< its watched_lines()
        bool takes_runs;
        bool takes_pulses;     ///< its takes_pulses(), when it takes runs
        std::uint16_t drives;  ///< its driven_lines(), when it takes runs
        bool idle;             ///< its hears_idle()
    };

    void update(PinTime t, bool after_edge);
    [[nodiscard]] std::uint16_t compute() const { return compute(latch_, ext_mask_, ext_value_); }
    /// Calls @p call with every listener.
    template <typename Call>
    void tell(Call call);
    void close_gaps();
    void listeners_changed();
    /// True when a run moving @p lines may go to the listeners whole.
    [[nodiscard]] bool runs_whole(std::uint16_t lines) const;
    /// True when @p run, moving @p lines, may go as pulses.
    [[nodiscard]] bool runs_as_pulses(const ClockRun& run, std::uint16_t lines) const;
    std::uint8_t clock_edge_by_edge(const ClockRun& run);
    std::uint8_t clock_whole(const ClockRun& run);
    std::uint8_t clock_pulses(const ClockRun& run);
    /// What the outside drives on a look line at each look @p at of a run of @p all pulses,
    /// given the taker's @p drives: @p driven and @p levels hold, on entry, the drive as the
    /// run began (all or none) and on return the drive at each look.
    static void answers_at_looks(ClockRun::Place at, const PulseDrives& drives, std::uint8_t all,
                                 std::uint8_t& driven, std::uint8_t& levels);
    /// Each line's level if its latch were 1 (@p high) or 0, the rest as it stands: through a
    /// run only latches move, and each line's level depends on its own latch alone.
    [[nodiscard]] std::uint16_t clock_level(bool high) const {
        const std::uint16_t floating = undriven_high_ ? 0xFFFF : 0x0000;
        const auto outside =
            static_cast<std::uint16_t>((ext_value_ & ext_mask_) | (floating & ~ext_mask_));
        if (!high)
            return static_cast<std::uint16_t>(outside & ~dir_);  // an output drives it low
        // An output drives it high unless it is open-drain; else the outside shows.
        const auto drives_high = static_cast<std::uint16_t>(dir_ & ~open_drain_);
        return static_cast<std::uint16_t>(drives_high | (outside & ~drives_high));
    }
    [[nodiscard]] std::uint16_t compute(std::uint16_t latch, std::uint16_t ext_mask,
                                        std::uint16_t ext_value) const {
        const std::uint16_t floating = undriven_high_ ? 0xFFFF : 0x0000;
        const auto outside =
            static_cast<std::uint16_t>((ext_value & ext_mask) | (floating & ~ext_mask));
        // An open-drain output with latch 1 lets go of the line, which then reads as an input.
        const auto driving = static_cast<std::uint16_t>(dir_ & ~(open_drain_ & latch));
        return static_cast<std::uint16_t>((latch & driving) | (outside & ~driving));
    }

    std::uint16_t latch_ = 0;        ///< output latches
    std::uint16_t dir_ = 0;          ///< 1 = output
    std::uint16_t open_drain_ = 0;   ///< outputs that drive only zeros
    std::uint16_t ext_mask_ = 0;     ///< lines driven from outside
    std::uint16_t ext_value_ = 0;    ///< their levels
    bool undriven_high_ = true;      ///< pull-up level of a floating input
    std::uint16_t levels_ = 0xFFFF;  ///< levels as last computed
    std::vector<Listening> listeners_;
    std::uint16_t watched_ = 0;             ///< lines some listener watches
    std::uint16_t watched_one_by_one_ = 0;  ///< lines a listener that takes no runs watches
    std::uint16_t watched_in_runs_ = 0;     ///< lines a listener that takes runs watches
    std::uint16_t driven_in_runs_ = 0;      ///< lines such a listener drives
    /// The one listener that takes runs, when it also takes pulses and drives one line at
    /// most; else nullptr.
    PinListener* pulse_taker_ = nullptr;
    std::uint16_t pulse_watched_ = 0;  ///< its watched lines
    std::uint16_t pulse_driven_ = 0;   ///< its driven line
    bool idle_heard_ = false;          ///< some listener hears idle gaps
    int walking_ = 0;                  ///< nesting of walks over the listeners
    bool gaps_ = false;                ///< removals left gaps to close
    std::uint64_t whole_runs_ = 0;
    std::uint64_t pulse_runs_ = 0;
    bool notifying_ = false;  ///< listeners are being told of a change
    bool pending_ = false;    ///< a listener changed the lines meanwhile
    PinTime pending_t_ = 0;   ///< when
};

}  // namespace veld::sim
