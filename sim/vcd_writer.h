#pragma once
// A pin-level trace of one channel's sixteen lines in VCD, for sigrok-cli and PulseView.
//  - Timescale 10 ns: every edge of a 1 MHz SCK lands on a whole tick.
//  - Idle gaps between the host's writes are shortened to at most max_idle_ticks, because a
//    decoder walks every sample: a 2 s gap at 1 ns took sigrok half a minute. Times in the
//    file therefore match the pins within a burst, not across idle gaps.
//  - A data change made at the same instant as a clock edge, after it, is written one tick
//    later: sigrok reads a change in the edge's own time stamp as the new level, and the slave
//    saw the old one.

#include <cstdint>
#include <fstream>
#include <string>

#include "sim/spi_pins.h"

namespace veld::sim {

/// Signal names of the board's lines, bus bit 0-15: SCK, SDO, SDI, CS3 ... CS11, GPIOH4 ...
const char* line_name(int bit);

class VcdWriter final : public PinListener {
  public:
    VcdWriter() = default;
    ~VcdWriter() override;
    VcdWriter(const VcdWriter&) = delete;
    VcdWriter& operator=(const VcdWriter&) = delete;

    /// Starts a trace of @p bus into @p path, with the current levels at time 0.
    /// @return false if the file cannot be written.
    bool start(const std::string& path, PinBus& bus, PinTime now, const std::string& scope);
    /// Writes the last time stamp and closes the file; the bus is left alone from then on.
    void stop();
    [[nodiscard]] bool active() const { return bus_ != nullptr; }
    /// Hands what is written so far to the file, so that a killed program leaves a usable trace.
    void flush() {
        if (out_.is_open())
            out_.flush();
    }

    void on_levels(std::uint16_t before, std::uint16_t after, PinTime t, bool after_edge) override;
    void on_idle(PinTime from, PinTime to) override;
    [[nodiscard]] bool hears_idle() const override { return true; }

    std::int64_t max_idle_ticks = 1000;  ///< 10 us

  private:
    static constexpr PinTime kTickPs = 10'000;

    void emit(std::uint16_t changed, std::uint16_t levels, std::int64_t tick);

    std::ofstream out_;
    PinBus* bus_ = nullptr;
    PinTime removed_ = 0;         ///< idle time cut out so far
    PinTime start_ = 0;           ///< bus time of the trace's time 0
    std::int64_t last_tick_ = 0;  ///< last time stamp written
    std::uint16_t written_ = 0;   ///< levels as the file shows them
};

}  // namespace veld::sim
