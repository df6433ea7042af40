#pragma once
// One MPSSE channel of a bridge (an FT232H has one, an FT2232H two): its lines, its engine,
// the board when this channel carries it, the receive path to the host and the settings of the
// handle that has it open.
//
// Receive path: the engine's answers reach the host queue when their command completes. With
// latency_hold on, the chip keeps them until the latency timer expires (counted from the first
// byte held), a packet fills (510 data bytes at high speed), or Send Immediate (0x87) arrives.
//
// Chip buffers (chip_buffer > 0): the chip holds at most that many answers for the host and
// that many command bytes from it. An engine whose answers fill its buffer waits, between
// commands, for the host to read; the commands behind it wait in the receive buffer, and what
// does not fit there is refused (the chip NAKs the host's packets). With chip_buffer 0 a host
// driver drains the chip as soon as it answers, as FTDI's D2XX driver does.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/d2xx/d2xx.h"
#include "sim/bitbang.h"
#include "sim/max14662.h"
#include "sim/mpsse_engine.h"
#include "sim/prbs_generator.h"
#include "sim/spi_pins.h"
#include "sim/transfer_delay.h"

namespace veld::sim {

/// What the lines do in the chip's reset bit mode (at power-up and after FT_SetBitMode(_, 0)).
enum class BitModeReset : std::uint8_t {
    /// As the chip does: the low byte goes back to its UART (TXD on ADBUS0 driven high when
    /// idle, RTS# on ADBUS2 and DTR# on ADBUS4 driven, high while the host has not asserted
    /// them; RXD, CTS#, DSR#, DCD# and RI# inputs), the high byte to inputs, every input on
    /// the chip's pull-ups, until MPSSE commands set the directions again.
    UartPins,
    KeepPins,     ///< the lines keep what MPSSE last set
    ReleasePins,  ///< every line an input
};

/// Modem-control lines the host asserts (request 0x01); active low on the pins.
inline constexpr std::uint8_t kModemDtr = 0x01;
inline constexpr std::uint8_t kModemRts = 0x02;

/// Settings of an open handle; a new open starts from these defaults.
struct HandleSettings {
    std::uint32_t baud = 9600;
    std::uint8_t latency_ms = 16;
    std::uint32_t read_timeout_ms = 300;
    std::uint32_t write_timeout_ms = 300;
    std::uint32_t usb_in = 4096;
    std::uint32_t usb_out = 4096;
    std::uint8_t event_char = 0;
    bool event_char_on = false;
    std::uint8_t error_char = 0;
    bool error_char_on = false;
    std::uint16_t flow = FT_FLOW_NONE;
    std::uint8_t xon = 0x11;
    std::uint8_t xoff = 0x13;
    bool break_on = false;
    std::uint8_t bit_mask = 0;
    std::uint8_t bit_mode = FT_BITMODE_RESET;
    std::uint8_t modem = 0;  ///< kModemDtr, kModemRts: the lines the host asserts
};

class Channel final : public ReplySink {
  public:
    explicit Channel(bool with_board);
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    /// Power-up (plug-in): lines inputs, engine fresh, switch and generator at their start
    /// (while the switch side has its supply).
    void power_up(Duration now);
    /// Switches the supply of the board's switch side (the switch and the generator), which
    /// does not come from USB. Off: the switch answers nothing and latches nothing, its DOUT
    /// undriven, the generator stopped; on again: both start as at power-up. Nothing without
    /// a board.
    void set_switch_supply(bool on, Duration now);
    /// @return true while the board's switch side has its supply (false without a board).
    [[nodiscard]] bool switch_powered() const { return switch_ != nullptr && switch_->powered(); }

    /// Bytes from the host. In MPSSE mode the engine runs them, in the bit-bang modes they go
    /// onto the lines (bitbang.h); in any other mode they would leave on the UART, which
    /// carries nothing here, so they are dropped.
    /// @return the bytes the chip took: all of them, unless its buffers are full.
    std::size_t write(const std::uint8_t* data, std::size_t n, Duration now);
    /// Empties what the host sent that the engine has not yet run.
    void purge_from_host();
    /// Runs the commands waiting in the chip while its answer buffer has room.
    void run_waiting(Duration now);
    /// Command bytes the chip holds that the engine has not yet run.
    [[nodiscard]] std::size_t waiting_commands() const { return from_host_.size(); }
    /// Bytes the host can read at @p now.
    [[nodiscard]] std::size_t available(Duration now);
    /// The chip's latency timer ran out at @p now while the host asked for data: what it holds
    /// back since before @p now goes out with this packet.
    void latency_expired(Duration now);
    /// When the next byte not yet readable becomes readable, if one is on its way.
    [[nodiscard]] std::optional<Duration> next_arrival(Duration now) const;
    /// When the chip makes room for more bytes from the host without the host reading: a
    /// bit-bang byte leaving (in MPSSE mode room comes only with the host's reads).
    [[nodiscard]] std::optional<Duration> next_room() const;
    /// Moves up to @p n readable bytes to @p out. @return their number.
    std::size_t take(std::uint8_t* out, std::size_t n, Duration now) {
        return take(out, n, now, available(now));
    }
    /// take() where available(@p now) just gave @p ready.
    std::size_t take(std::uint8_t* out, std::size_t n, Duration now, std::size_t ready);
    /// Puts bytes straight into the host queue, readable at once (injected stray bytes).
    void inject(const std::vector<std::uint8_t>& bytes, Duration now);
    /// Empties the host queue and whatever the chip still holds for it.
    void purge_rx();
    /// Puts out the bit-bang bytes due by @p now, so that the lines and the board show them.
    void catch_up(Duration now) {
        // Asked on every bridge call, for every channel: inline, and at once done when no
        // bit-bang byte waits.
        if (!bitbang_.idle())
            run_waiting(now);
    }
    /// The low byte's levels at @p now (FT_GetBitMode), bit-bang bytes due by then put out.
    [[nodiscard]] std::uint8_t pins(Duration now);
    /// FT_SetBitMode. The reset mode (0) gives the lines back as bitmode_reset says.
    void set_bit_mode(std::uint8_t mask, std::uint8_t mode, Duration now);
    /// The modem-control request: asserts or releases DTR and RTS (the bits of @p lines named
    /// in @p mask). On the pins they show in the reset bit mode, as the UART's DTR# and RTS#.
    void set_modem_lines(std::uint8_t mask, std::uint8_t lines, Duration now);
    /// The SIO reset: both queues and the engine's partial command go; flow control and the
    /// event and error characters are cleared; baud rate and bit mode stay.
    void reset_device();

    [[nodiscard]] bool mpsse() const { return settings.bit_mode == FT_BITMODE_MPSSE; }
    [[nodiscard]] bool has_board() const { return switch_ != nullptr; }
    [[nodiscard]] const Max14662* max14662() const { return switch_.get(); }
    Max14662* max14662() { return switch_.get(); }
    [[nodiscard]] PrbsGenerator* generator() { return generator_.get(); }
    [[nodiscard]] const PrbsGenerator* generator() const { return generator_.get(); }
    /// Bytes lost because the host queue was full.
    [[nodiscard]] std::uint64_t overflow() const { return overflow_; }

    void reply(std::uint8_t byte, PinTime ready) override;
    void send_immediate(PinTime t) override;

    PinBus bus;
    MpsseEngine engine{bus, *this};
    HandleSettings settings;
    FT_HANDLE open_handle = 0;  ///< handle this process holds on the channel, 0 for none
    bool latency_hold = true;   ///< answers wait for the latency timer, as on the chip
    BitModeReset bitmode_reset = BitModeReset::UartPins;  ///< the lines in the reset bit mode

    /// Bytes of the chip's buffer each way (1 KiB on an FT232H, 4 KiB per channel on an
    /// FT2232H), or 0 for a host that drains the chip at once.
    std::size_t chip_buffer = 0;
    /// How late the host driver's queue gets each answer (transfer_delay.h).
    TransferDelay transfer;

    static constexpr std::size_t kHostQueueLimit = 1u << 20;
    static constexpr std::size_t kPacketData = 510;
    /// Command bytes held behind a waiting engine when chip_buffer is 0 (the FT2232H's 4 KiB).
    static constexpr std::size_t kWaitBuffer = 4096;

  private:
    struct Byte {
        std::uint8_t value;
        Duration ready;
    };
    void deliver(std::uint8_t value, Duration ready);
    /// Sets the lines as the reset bit mode has them at @p t.
    void reset_mode_lines(PinTime t);
    void flush_held(Duration at);
    void release_due(Duration now);
    [[nodiscard]] bool bitbang() const { return BitBang::handles(settings.bit_mode); }
    /// Answers the chip can still hold for the host (the bit-bang samples' room).
    [[nodiscard]] std::size_t answer_room() const;

    std::unique_ptr<Max14662> switch_;
    std::unique_ptr<PrbsGenerator> generator_;
    std::deque<Byte> rx_;                 ///< host queue; ready times never decrease
    std::vector<std::uint8_t> held_;      ///< answers the chip holds back (latency_hold)
    std::deque<std::uint8_t> from_host_;  ///< command bytes the engine has not run (chip_buffer)
    bool held_by_wait_ = false;           ///< from_host_ waits behind an engine wait
    Duration held_deadline_{};            ///< when the latency timer sends them
    std::uint64_t overflow_ = 0;
    BitBang bitbang_{bus, *this};
};

}  // namespace veld::sim
