/*
 * Models the board's PRBS generator as a state machine driven by switch writes and read through
 * output_bits. on_switches compares the reset bit with in_reset_ to find assertions and releases,
 * restart() reseeds the LFSR and sets running_ from in_reset_ and stopped_, and output_bits steps
 * the LFSR once per bit.
 */
#include "sim/prbs_generator.h"

namespace veld::sim {

namespace {
constexpr std::uint8_t kResetBit = 0x01;
constexpr std::uint8_t kPatternBit = 0x04;
}  // namespace

const char* pattern_name(Pattern p) {
    return p == Pattern::Prbs15 ? "PRBS15" : "PRBS7";
}

void PrbsGenerator::power_up() {
    resets_ = 0;
    restarts_ = 0;
    supply_on();
}

void PrbsGenerator::supply_off() {
    powered_ = false;
    in_reset_ = false;
    select_ = false;
    running_ = false;
}

void PrbsGenerator::supply_on() {
    powered_ = true;
    in_reset_ = false;
    select_ = false;
    stopped_ = false;
    pattern_ = Pattern::Prbs7;
    restart();
}

void PrbsGenerator::restart() {
    // The all-ones seed is nonzero, which matters because an all-zero state would feed back zeros
    // forever.
    lfsr_ = pattern_ == Pattern::Prbs15 ? 0x7FFF : 0x7F;
    running_ = !in_reset_ && !stopped_;
}

void PrbsGenerator::on_switches(std::uint8_t switches) {
    if (!powered_)
        return;
    const bool reset = (switches & kResetBit) != 0;
    select_ = (switches & kPatternBit) != 0;
    // Only a 0 -> 1 change counts, so writing reset high again adds no second count.
    if (reset && !in_reset_) {
        ++resets_;
        in_reset_ = true;
        stopped_ = false;  // a reset clears a stuck state
        running_ = false;
    } else if (!reset && in_reset_) {
        in_reset_ = false;
        ++restarts_;
        pattern_ = select_ ? Pattern::Prbs15 : Pattern::Prbs7;
        restart();
    }
    if (live_pattern_select && !in_reset_) {
        const Pattern wanted = select_ ? Pattern::Prbs15 : Pattern::Prbs7;
        if (wanted != pattern_) {
            pattern_ = wanted;
            restart();
        }
    }
}

void PrbsGenerator::flatline() {
    if (!powered_)
        return;
    stopped_ = true;
    running_ = false;
}

std::vector<std::uint8_t> PrbsGenerator::output_bits(std::size_t n) {
    std::vector<std::uint8_t> out(n, 0);
    // A stopped or reset generator returns zeros and leaves lfsr_ where it was.
    if (!running_)
        return out;
    const int width = pattern_ == Pattern::Prbs15 ? 15 : 7;
    const std::uint16_t mask = static_cast<std::uint16_t>((1u << width) - 1u);
    for (auto& b : out) {
        // Fibonacci LFSR, taps at the polynomial's two highest terms.
        const unsigned fb = ((lfsr_ >> (width - 1)) ^ (lfsr_ >> (width - 2))) & 1u;
        lfsr_ = static_cast<std::uint16_t>(((lfsr_ << 1) | fb) & mask);
        b = static_cast<std::uint8_t>(fb);
    }
    return out;
}

}  // namespace veld::sim
