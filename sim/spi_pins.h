#pragma once
// The sixteen lines of one bridge channel: ADBUS0-7 (bits 0-7) and ACBUS0-7 (bits 8-15).
// Each line has an output latch and a direction (1 = output). An output line shows its latch;
// an input line shows what the outside drives (the switch's DOUT on SDI) or, when nothing
// drives it, the undriven level. The FT232H keeps weak pull-ups on its I/O lines, so that
// level is high by default (model choice, switchable).

#include <cstdint>
#include <vector>

#include "sim/sim_time.h"

namespace veld::sim {

/// Something wired to the lines: the switch on the board, a trace writer.
class PinListener {
  public:
    virtual ~PinListener() = default;
    /// Levels changed at @p t. @p after_edge marks a data change that happens at the same
    /// instant as a clock edge but after it, so a receiver sampling on that edge saw the old
    /// level.
    virtual void on_levels(std::uint16_t before, std::uint16_t after, PinTime t,
                           bool after_edge) = 0;
    /// The host left the lines alone from @p from to @p to.
    virtual void on_idle(PinTime from, PinTime to) {
        static_cast<void>(from);  // only trace writers care about idle gaps
        static_cast<void>(to);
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
    void set_latch(int bit, bool value, PinTime t, bool after_edge = false);
    /// Drive-only-zero lines: a latch of 1 on such an output floats instead of driving high.
    void set_open_drain(std::uint16_t mask, PinTime t);
    /// The outside drives @p bit (an input) to @p value; release() stops driving it.
    void drive(int bit, bool value, PinTime t);
    void release(int bit, PinTime t);
    /// Level of an input line that nothing drives.
    void set_undriven_level(bool high, PinTime t);
    [[nodiscard]] bool undriven_level() const { return undriven_high_; }

    /// Power-up: every line an input, latches 0, nothing driven from outside except what the
    /// listeners drive again.
    void power_up(PinTime t);
    void idle(PinTime from, PinTime to);

    void add_listener(PinListener* l);
    void remove_listener(PinListener* l);

  private:
    void update(PinTime t, bool after_edge);
    [[nodiscard]] std::uint16_t compute() const;
    /// Calls @p call with every listener.
    template <typename Call>
    void tell(Call call);

    std::uint16_t latch_ = 0;              ///< output latches
    std::uint16_t dir_ = 0;                ///< 1 = output
    std::uint16_t open_drain_ = 0;         ///< outputs that drive only zeros
    std::uint16_t ext_mask_ = 0;           ///< lines driven from outside
    std::uint16_t ext_value_ = 0;          ///< their levels
    bool undriven_high_ = true;            ///< pull-up level of a floating input
    std::uint16_t levels_ = 0xFFFF;        ///< levels as last computed
    std::vector<PinListener*> listeners_;  ///< nullptr: removed while being walked
    int walking_ = 0;                      ///< nesting of walks over the listeners
    bool gaps_ = false;                    ///< removals left gaps to close
    bool notifying_ = false;               ///< listeners are being told of a change
    bool pending_ = false;                 ///< a listener changed the lines meanwhile
    PinTime pending_t_ = 0;                ///< when
};

}  // namespace veld::sim
