#pragma once
// The board's PRBS generator as the program sees it: two inputs driven by switch outputs.
//  - Switch bit 0 drives the reset input: 1 holds the generator in reset.
//  - Switch bit 2 drives the pattern select: 1 = PRBS15 (x^15 + x^14 + 1), 0 = PRBS7
//    (x^7 + x^6 + 1).
// The pattern select is taken when the reset is released (model choice, switchable: with
// live_pattern_select the running pattern follows the input at once). A generator that stopped
// (flatline) stays stopped until a reset restarts it. At power-up the reset input is low, so the
// generator runs PRBS7. It shares the switch side's supply: without it, it stops and takes no
// input; when the supply comes back it starts as at power-up.

#include <cstdint>
#include <vector>

namespace veld::sim {

enum class Pattern : std::uint8_t { Prbs7, Prbs15 };

const char* pattern_name(Pattern p);

class PrbsGenerator {
  public:
    /// Power-up: reset released, PRBS7 running from the all-ones seed, counters 0.
    void power_up();
    /// Takes the switch outputs; only bits 0 and 2 are wired. Nothing while unpowered.
    void on_switches(std::uint8_t switches);
    /// The switch side's supply went off: the output stops, the inputs are low.
    void supply_off();
    /// It came back: reset released, PRBS7 from the seed, as at power-up; the counters go on
    /// (a supply cycle is neither a reset nor a release on the inputs).
    void supply_on();
    [[nodiscard]] bool powered() const { return powered_; }

    /// Stops the output (a stuck generator); only a reset restarts it.
    void flatline();

    [[nodiscard]] bool running() const { return running_; }
    [[nodiscard]] bool in_reset() const { return in_reset_; }
    [[nodiscard]] bool stopped() const { return stopped_; }
    [[nodiscard]] Pattern pattern() const { return pattern_; }
    [[nodiscard]] bool pattern_select() const { return select_; }
    /// Reset assertions (0 -> 1 on the reset input) since power-up.
    [[nodiscard]] std::uint64_t resets() const { return resets_; }
    /// Releases (1 -> 0) since power-up: each one restarts the pattern from its seed.
    [[nodiscard]] std::uint64_t restarts() const { return restarts_; }

    /// The next @p n output bits (0 while not running); advances the sequence.
    std::vector<std::uint8_t> output_bits(std::size_t n);

    bool live_pattern_select = false;  ///< model choice: pattern follows the input at once

  private:
    void restart();

    bool powered_ = true;
    bool in_reset_ = false;
    bool select_ = false;
    bool stopped_ = false;
    bool running_ = true;
    Pattern pattern_ = Pattern::Prbs7;
    std::uint16_t lfsr_ = 0x7FFF;
    std::uint64_t resets_ = 0;
    std::uint64_t restarts_ = 0;
};

}  // namespace veld::sim
