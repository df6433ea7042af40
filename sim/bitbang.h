#pragma once
// The bit-bang modes of a channel's low byte (ADBUS; BDBUS on an FT2232H's channel B), after
// FTDI's application note on the bit-bang modes (AN_232R-01) and the bit-bang sections of the
// FT232H and FT2232H datasheets:
//  - FT_SetBitMode's mask sets the directions of the eight lines, 1 = output; the high byte
//    keeps what it had;
//  - each byte the host writes goes onto the output lines on a tick of the baud-rate
//    generator; the bit-bang clock runs at 16 times the baud rate (9600 baud: a byte every
//    6.5 us). Input lines keep showing what drives them; with no new byte the lines hold the
//    last one. Bytes not yet out wait in the chip's receive buffer, and a write that finds it
//    full is refused (the chip NAKs), as in MPSSE mode;
//  - synchronous mode (4) samples the lines just before each byte goes out and sends the
//    sample to the host: one byte back per byte written, one byte behind the output (lines at
//    0xFF, write 0x55 0xAA: read 0xFF 0x55). A byte goes out only when the chip has room for its
//    sample, so a host that does not read stops the output;
//  - asynchronous mode (1) sends nothing back on the read path (model choice: the notes give
//    no use for it); the host reads the lines with the pin request (FT_GetBitMode, 0x0C).
// The bytes go out lazily: whoever looks at the channel at a later time first puts out every
// byte whose tick has come, each at its own tick, so the pin trace and the switch see each
// change at the moment it happened.

#include <cstdint>
#include <deque>
#include <optional>

#include "sim/mpsse_engine.h"
#include "sim/spi_pins.h"

namespace veld::sim {

class BitBang {
  public:
    /// Output on @p bus, samples to @p sink (both not owned).
    BitBang(PinBus& bus, ReplySink& sink) : bus_(&bus), sink_(&sink) {}
    ~BitBang() {
        if (!queue_.empty())
            --busy_;
    }
    BitBang(const BitBang&) = delete;
    BitBang& operator=(const BitBang&) = delete;

    /// True while some generator in the process has bytes waiting: the bench asks on every
    /// bridge call, and nearly always none has.
    [[nodiscard]] static bool any_waiting() { return busy_ != 0; }

    /// True for the two bit-bang modes of FT_SetBitMode.
    [[nodiscard]] static bool handles(std::uint8_t mode);
    /// Time between two bytes at @p baud, in picoseconds.
    [[nodiscard]] static PinTime period(std::uint32_t baud);

    /// Enters bit-bang @p mode at @p t: the low byte's directions become @p mask at once, its
    /// latches stay until the first byte.
    void start(std::uint8_t mode, std::uint8_t mask, PinTime t);
    /// Drops the bytes that have not gone out (a purge, a reset, another mode).
    void clear();

    /// Takes bytes from the host at @p now, as many as the chip's buffer of @p limit bytes
    /// has room for, after putting out those due. @p room: samples the chip can still hold
    /// for the host (synchronous mode). @return the bytes taken.
    std::size_t write(const std::uint8_t* data, std::size_t n, std::size_t limit, PinTime now,
                      std::uint32_t baud, std::size_t room);
    /// Puts out every waiting byte whose tick has come by @p now; in synchronous mode at most
    /// @p room of them (one sample each). @return the samples sent.
    std::size_t run(PinTime now, std::uint32_t baud, std::size_t room);

    [[nodiscard]] bool synchronous() const { return sync_; }
    /// Bytes in the chip that have not yet gone out.
    [[nodiscard]] std::size_t waiting() const { return queue_.size(); }
    [[nodiscard]] bool idle() const { return queue_.empty(); }
    /// When the next waiting byte goes out, unless it waits for room for its sample.
    [[nodiscard]] std::optional<PinTime> next_tick() const;

  private:
    /// Keeps busy_ right after a change of the queue that found it empty or not.
    void counted(bool was_empty) {
        if (was_empty != queue_.empty()) {
            if (was_empty)
                ++busy_;
            else
                --busy_;
        }
    }

    static inline std::size_t busy_ = 0;  ///< generators with bytes waiting
    PinBus* bus_;
    ReplySink* sink_;
    std::deque<std::uint8_t> queue_;  ///< bytes from the host not yet out
    PinTime next_tick_ = 0;           ///< the tick the next byte goes out on
    bool stalled_ = false;            ///< the output stopped for want of room for samples
    bool sync_ = false;
    std::uint8_t mask_ = 0;
};

}  // namespace veld::sim
