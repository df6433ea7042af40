#pragma once
// The MAX14662 8-channel analog switch, as wired on the board: CS on ADBUS3, SCLK on ADBUS0
// (SCK), DIN on ADBUS1 (SDO), DOUT on ADBUS2 (SDI).
//
// No datasheet text was at hand for the SPI side; this is the adopted model, after Maxim's
// related parts (MAX4571 family: MSB first on rising SCLK, latch on the CS rise; MAX6957: DOUT
// is a shift-register tap that changes on falling SCLK):
//  - an 8-bit shift register takes DIN into bit 0 on every rising SCLK while CS is low, so the
//    data goes in MSB first; SCLK is ignored while CS is high;
//  - DOUT is shift-register bit 7, updated on the falling edge, so two chained parts delay the
//    data by 8 clocks (8 bits per device, as users of the daisy chain report);
//  - the CS rise copies the shift register into the switches whatever the clock count;
//  - shift register and switches are 0 at power-up; switch bit n closes switch n + 1.
// The switch side has a supply of its own, apart from the bridge's USB power: without it the
// part takes no clock and no latch, and DOUT is driven by nothing (the line reads as the
// bridge's pull); its outputs are open, so the generator sees both of its inputs low. When
// the supply comes back the part starts as at power-up.
// An SCLK edge at the same instant as a CS edge counts as taken while CS is high.

#include <cstdint>
#include <functional>

#include "sim/spi_pins.h"

namespace veld::sim {

class Max14662 final : public PinListener {
  public:
    /// Wires the part to @p bus (not owned; it must outlive the part or detach() first).
    explicit Max14662(PinBus& bus);
    ~Max14662() override;
    Max14662(const Max14662&) = delete;
    Max14662& operator=(const Max14662&) = delete;

    void detach();
    /// Power-up: both registers 0, DOUT low (DOUT stays undriven while the supply is off).
    void power_up(PinTime t);
    /// Switches the switch side's own supply. Off: the part leaves the lines (DOUT undriven,
    /// SCLK, DIN and CS unheard) and its outputs open (nothing is latched: whatever the
    /// outputs drive is told by whoever switches the supply); on again: power-up.
    void set_supply(bool on, PinTime t);
    [[nodiscard]] bool powered() const { return powered_; }

    [[nodiscard]] std::uint8_t switches() const { return switches_; }
    [[nodiscard]] std::uint8_t shift_register() const { return sr_; }
    [[nodiscard]] bool dout() const { return dout_; }
    /// Rising SCLK edges taken while CS was low, since power-up.
    [[nodiscard]] std::uint64_t clocks_taken() const { return clocks_; }
    /// CS rises, i.e. latches into the switches, since power-up.
    [[nodiscard]] std::uint64_t latches() const { return latch_count_; }
    /// Rising edges in the current (or last) CS-low frame.
    [[nodiscard]] unsigned frame_clocks() const { return frame_clocks_; }

    void on_levels(std::uint16_t before, std::uint16_t after, PinTime t, bool after_edge) override;
    /// CS and SCLK: DIN counts only as it stands at a rising SCLK, and DOUT is its own.
    [[nodiscard]] std::uint16_t watched_lines() const override;
    /// A clocked run is taken whole: DOUT, the one line the part drives, is looked at by no
    /// one while the bytes go through.
    [[nodiscard]] bool takes_runs() const override { return true; }
    [[nodiscard]] std::uint16_t driven_lines() const override;
    void on_run(const PinChange* changes, std::size_t n, RunDrives& drives) override;
    /// Where the run moves neither CS nor anything but SCLK and DIN, a byte is a shift.
    [[nodiscard]] bool takes_pulses() const override { return true; }
    PulseDrives on_pulses(const ClockPulses& pulses) override;

    /// Model choice: the CS rise latches only after a whole number of bytes (at least one);
    /// off, it latches whatever the clock count.
    bool latch_needs_whole_bytes = false;

    /// Called with the new switch states on every latch (the generator hangs here).
    std::function<void(std::uint8_t)> on_latch;

  private:
    void set_dout(bool level, PinTime t);
    /// What the part does on a change of the lines. @return the level DOUT takes, or -1 for
    /// none.
    inline int react(std::uint16_t before, std::uint16_t after);

    PinBus* bus_;
    bool powered_ = true;        ///< the switch side's supply is on
    std::uint8_t sr_ = 0;        ///< shift register
    std::uint8_t switches_ = 0;  ///< latched switch states
    bool dout_ = false;          ///< DOUT pin level
    std::uint64_t clocks_ = 0;
    std::uint64_t latch_count_ = 0;
    unsigned frame_clocks_ = 0;
};

}  // namespace veld::sim
