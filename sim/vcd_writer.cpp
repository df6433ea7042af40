#include "sim/vcd_writer.h"

#include <algorithm>
#include <array>

namespace veld::sim {

namespace {
constexpr std::array<const char*, 16> kNames = {
    "SCK", "SDO", "SDI",  "CS3",  "CS4",    "CS5",    "CS6",    "CS7",
    "CS8", "CS9", "CS10", "CS11", "GPIOH4", "GPIOH5", "GPIOH6", "GPIOH7",
};
// Letters only: '#' would start a line that reads like a time stamp.
char id_of(int bit) {
    return static_cast<char>('A' + bit);
}
}  // namespace

const char* line_name(int bit) {
    return bit >= 0 && bit < 16 ? kNames[bit] : "?";
}

VcdWriter::~VcdWriter() {
    stop();
}

bool VcdWriter::start(const std::string& path, PinBus& bus, PinTime now, const std::string& scope) {
    stop();
    out_.open(path, std::ios::out | std::ios::trunc);
    if (!out_)
        return false;
    out_ << "$comment virtual VELD_5170-EV bench; idle gaps shortened to at most " << max_idle_ticks
         << " ticks $end\n";
    out_ << "$timescale 10 ns $end\n";
    out_ << "$scope module " << (scope.empty() ? std::string("bridge") : scope) << " $end\n";
    for (int bit = 0; bit < 16; ++bit) {
        out_ << "$var wire 1 " << id_of(bit) << ' ' << kNames[bit] << " $end\n";
    }
    out_ << "$upscope $end\n$enddefinitions $end\n";
    written_ = bus.levels();
    out_ << "#0\n$dumpvars\n";
    for (int bit = 0; bit < 16; ++bit)
        out_ << ((written_ >> bit) & 1u) << id_of(bit) << '\n';
    out_ << "$end\n";
    removed_ = now;  // the trace's time 0 is now
    start_ = now;
    last_tick_ = 0;
    bus_ = &bus;
    bus_->add_listener(this);
    return true;
}

void VcdWriter::stop() {
    if (bus_ == nullptr)
        return;
    bus_->remove_listener(this);
    bus_ = nullptr;
    // A closing time stamp, so that a viewer shows the last levels for a while.
    out_ << '#' << (last_tick_ + 100) << '\n';
    out_.close();
}

void VcdWriter::on_idle(PinTime from, PinTime to) {
    // Time before the trace began is already cut (the trace starts at 0).
    from = std::max(from, start_);
    if (to <= from)
        return;
    const PinTime gap = to - from;
    const PinTime keep = std::min<PinTime>(gap, max_idle_ticks * kTickPs);
    removed_ += gap - keep;
}

void VcdWriter::on_levels(std::uint16_t before, std::uint16_t after, PinTime t, bool after_edge) {
    static_cast<void>(before);  // the file's own last levels are what counts
    const PinTime rel = std::max<PinTime>(t - removed_, 0);
    std::int64_t tick = (rel + kTickPs / 2) / kTickPs;
    // A gap that came without an idle notice (the power-up after a replug) is shortened too.
    if (tick - last_tick_ > max_idle_ticks) {
        removed_ += (tick - last_tick_ - max_idle_ticks) * kTickPs;
        tick = last_tick_ + max_idle_ticks;
    }
    if (after_edge)
        ++tick;
    tick = std::max(tick, last_tick_);
    const auto changed = static_cast<std::uint16_t>(after ^ written_);
    if (changed != 0)
        emit(changed, after, tick);
}

void VcdWriter::emit(std::uint16_t changed, std::uint16_t levels, std::int64_t tick) {
    if (tick != last_tick_)
        out_ << '#' << tick << '\n';
    for (int bit = 0; bit < 16; ++bit) {
        if (((changed >> bit) & 1u) != 0)
            out_ << ((levels >> bit) & 1u) << id_of(bit) << '\n';
    }
    last_tick_ = tick;
    written_ = levels;
}

}  // namespace veld::sim
