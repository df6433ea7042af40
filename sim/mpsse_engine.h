#pragma once
// The MPSSE command processor of one bridge channel, decoding the real byte stream.
//
// Opcodes 0x00-0x7F are bit fields (bit 0 DO on the falling edge, 1 bit mode, 2 DI sampled on
// the falling edge, 3 LSB first, 4 write DO, 5 read DI, 6 write TMS). Opcodes that the chip
// rejects (0x00-0x0F; 0x40-0x5F unless bits 1 and 3 are both set; 0x60-0x7F unless bit 1 is
// set; every unknown opcode with bit 7 set) are answered with 0xFA and the opcode, and only
// the opcode byte is consumed. A command may be split across writes: the decoder keeps its
// place. Data bytes of a write command are clocked out as they arrive, as the chip does.
//
// Clocking, bit by bit, with SCK resting at its latch level between commands: each bit is one
// full period, a half period before the opening edge (away from rest) and a half period up to
// the closing edge. Data out changes on the edge the opcode names; when that is the opening
// edge, bit 7 goes out at the first opening edge, so a receiver sampling on the same edge takes
// the old level (mismatched edge). DI is sampled just before the edge the opcode names. With
// 3-phase clocking a bit lasts 1.5 periods and data changes only between bits.
//
// Waits: 0x88/0x89 hold every later command until GPIOL1 (ADBUS5) is high/low; 0x94/0x95 clock
// SCK, one period at a time, until it is; 0x9C/0x9D do so for at most 8 x (length + 1) bits.
// Clocking takes engine time, so these run as far as the host's time allows and go on at the
// next poll. With adaptive clocking on, a clocking step starts only when the return clock
// (GPIOL3, ADBUS7) shows SCK's level: a target that echoes SCK lets it run, a missing return
// clock holds the engine before the step (model choice: checked per step, not per edge). While
// the engine waits, feed() takes no further byte; the channel keeps them.

#include <cstddef>
#include <cstdint>

#include "sim/sim_time.h"
#include "sim/spi_pins.h"

namespace veld::sim {

/// Where the engine's answers go: the channel's receive path.
class ReplySink {
  public:
    virtual ~ReplySink() = default;
    /// One answer byte, complete at engine time @p ready.
    virtual void reply(std::uint8_t byte, PinTime ready) = 0;
    /// Send Immediate (0x87) reached at @p t.
    virtual void send_immediate(PinTime t) = 0;
};

struct EngineCounters {
    std::uint64_t commands = 0;      ///< commands run, bad ones included
    std::uint64_t bad_commands = 0;  ///< answered with 0xFA
    std::uint8_t last_bad_opcode = 0;
    /// Read-only shifting commands with bit 0 set (0x21 and kin): bit 0 concerns data out, so
    /// they run as their bit-0-clear form; counted because silicon behaviour is unconfirmed.
    std::uint64_t read_with_write_edge = 0;
    std::uint64_t bits_clocked = 0;
    std::uint64_t send_immediates = 0;
};

/// Behaviour the hardware notes leave unconfirmed; the defaults are the adopted model.
struct EngineModel {
    /// Gap the engine leaves before each command takes effect, ps (unconfirmed).
    PinTime command_time = 50'000;
    /// Answer read-only commands with bit 0 set (0x21 and kin) as bad commands instead of
    /// running them as their bit-0-clear form.
    bool reject_read_with_write_edge = false;
    /// After a write, DO goes back to its 0x80 level instead of keeping the last bit sent.
    bool do_returns_after_write = false;
    /// A data change on the edge where the other side samples is seen at once (new level)
    /// instead of after the edge (old level).
    bool receiver_sees_new_level = false;
};

class MpsseEngine final : private PinListener {
  public:
    MpsseEngine(PinBus& bus, ReplySink& sink);
    ~MpsseEngine() override;
    MpsseEngine(const MpsseEngine&) = delete;
    MpsseEngine& operator=(const MpsseEngine&) = delete;

    /// Power-up: divide-by-5 on, divisor 0, 2-phase, adaptive and loopback off, nothing parsed.
    void power_up(PinTime t);
    /// Drops a partly received command (bit-mode reset, device reset).
    void clear_parse_state();
    /// Runs @p n bytes that reached the chip at host time @p host_now.
    /// @return the bytes taken: fewer than @p n when a wait holds the engine.
    std::size_t feed(const std::uint8_t* data, std::size_t n, PinTime host_now);
    /// Lets a pending wait go on up to host time @p host_now (clocking, or finding GPIOL1 or
    /// the return clock as it waits for). @return true when the engine no longer waits.
    bool poll(PinTime host_now);
    /// True while a wait holds the engine: it takes no further byte.
    [[nodiscard]] bool waiting() const { return wait_ != Wait::None; }

    [[nodiscard]] std::uint16_t divisor() const { return divisor_; }
    [[nodiscard]] bool divide_by_5() const { return div5_; }
    [[nodiscard]] bool three_phase() const { return three_phase_; }
    [[nodiscard]] bool adaptive_clock() const { return adaptive_; }
    [[nodiscard]] bool loopback() const { return loopback_; }
    /// SCK frequency the divisor and master clock give, in Hz.
    [[nodiscard]] double sck_hz() const;
    [[nodiscard]] PinTime half_period() const { return half_; }
    /// Engine time: end of the last command run.
    [[nodiscard]] PinTime now() const { return now_; }
    /// True while a command's opcode has arrived but not all its bytes.
    [[nodiscard]] bool mid_command() const { return phase_ != Phase::Opcode; }
    [[nodiscard]] std::uint8_t current_opcode() const { return op_; }
    [[nodiscard]] const EngineCounters& counters() const { return counters_; }

    EngineModel model;
    /// The chip has 0x9E (the FT232H); elsewhere (the FT2232H) it is a bad command.
    bool has_drive_zero_only = true;

  private:
    enum class Phase { Opcode, Args, Data };
    enum class Wait : std::uint8_t {
        None,
        PinHigh,      ///< 0x88
        PinLow,       ///< 0x89
        ClockUntil,   ///< 0x94/0x95/0x9C/0x9D: clocking until wait_level_ on GPIOL1
        ReturnClock,  ///< adaptive clocking: a step waits for RTCK
    };
    /// What a return-clock wait postpones.
    enum class Deferred : std::uint8_t { None, Args, Data };

    void on_levels(std::uint16_t before, std::uint16_t after, PinTime t, bool after_edge) override;
    /// GPIOL1 and the return clock: the only lines a wait looks at.
    [[nodiscard]] std::uint16_t watched_lines() const override;
    [[nodiscard]] bool gpiol1_satisfies() const;
    [[nodiscard]] bool return_clock_follows() const;
    /// True when the command whose arguments are complete clocks SCK at once.
    [[nodiscard]] bool args_clock() const;
    void run_args();
    void run_data(std::uint8_t b);
    void start_clock_until(bool level, std::uint32_t limit_bits);
    void clock_until(PinTime until);

    void start(std::uint8_t op);
    /// 0x80 or 0x82 (@p op) with both its arguments.
    void set_bits(std::uint8_t op, std::uint8_t value, std::uint8_t direction);
    void args_complete();
    void data_byte(std::uint8_t b);
    void bad(std::uint8_t op);
    void run_simple(std::uint8_t op);
    /// Clocks @p nbits, driving @p out_data on DO (or TMS) when @p write, sampling DI when
    /// @p read. @return the sampled bits assembled in the opcode's bit order.
    std::uint8_t clock_bits(unsigned nbits, bool write, std::uint8_t out_data, bool tms, bool read);

    PinBus& bus_;
    ReplySink& sink_;

    Phase phase_ = Phase::Opcode;
    std::uint8_t op_ = 0;
    std::uint8_t args_[2] = {0, 0};
    unsigned args_needed_ = 0;
    unsigned args_have_ = 0;
    std::uint32_t data_left_ = 0;

    /// Works out half_ again after the divisor or divide-by-5 changed.
    void clock_changed();

    std::uint16_t divisor_ = 0;
    bool div5_ = true;
    PinTime half_ = 0;  ///< half a period of SCK, from the two above
    bool three_phase_ = false;
    bool adaptive_ = false;
    bool loopback_ = false;
    PinTime now_ = 0;
    EngineCounters counters_;

    Wait wait_ = Wait::None;
    bool wait_level_ = false;       ///< GPIOL1 level a clock-until command waits for
    std::uint32_t clock_left_ = 0;  ///< bits a count-limited clock-until may still clock
    bool clock_limited_ = false;    ///< 0x9C/0x9D (true) or 0x94/0x95
    Deferred deferred_ = Deferred::None;
    std::uint8_t deferred_byte_ = 0;  ///< the data byte a return-clock wait holds
};

}  // namespace veld::sim
