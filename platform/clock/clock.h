#pragma once
// The one source of time for the whole program: the run-time's Delay and timers, the
// virtual board's latency timer and read time-outs, and every time stamp in a trace.
// The program runs on real time; tests install a VirtualClock so that waits cost nothing
// and a failing scenario replays exactly.

#include <chrono>

namespace veld {

using Duration = std::chrono::nanoseconds;

/// Seconds as a double, the unit the run-time's Delay speaks, to a Duration.
constexpr Duration seconds_to_duration(double seconds) {
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}
/// A Duration to seconds as a double.
constexpr double duration_to_seconds(Duration d) {
    return std::chrono::duration<double>(d).count();
}

class Clock {
  public:
    virtual ~Clock() = default;
    /// @return time since the clock's epoch (the program's start for the real clock).
    virtual Duration now() const = 0;
    /// Blocks the caller for @p d: a real sleep, or an advance of virtual time.
    virtual void sleep_for(Duration d) = 0;
    /// True when time only moves by sleep_for/advance, so waiting for it cannot be done by
    /// spinning.
    virtual bool is_virtual() const = 0;
};

class RealClock final : public Clock {
  public:
    RealClock();
    Duration now() const override;
    void sleep_for(Duration d) override;
    bool is_virtual() const override { return false; }

  private:
    std::chrono::steady_clock::time_point epoch_;
};

class VirtualClock final : public Clock {
  public:
    Duration now() const override { return now_; }
    void sleep_for(Duration d) override { advance(d); }
    bool is_virtual() const override { return true; }
    /// Moves time forward by @p d (a negative step is ignored: time never runs back).
    void advance(Duration d) {
        if (d > Duration::zero())
            now_ += d;
    }
    /// Moves time forward to @p t if that lies ahead.
    void advance_to(Duration t) {
        if (t > now_)
            now_ = t;
    }

  private:
    Duration now_{};
};

/// The clock in force; a RealClock until install_clock() says otherwise.
Clock& clock();
/// Installs @p c (not owned; it must outlive its use). nullptr restores the real clock.
void install_clock(Clock* c);

}  // namespace veld
