// The bridge API on the virtual bench. Every call is recorded in the traffic record, runs the
// timed plug events that are due, and passes through the fault rules before it acts. A rule
// that names a bridge matches only calls that reach that bridge (through a handle, or FT_Open's
// snapshot index); rules are counted only by calls whose handle is known.

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/d2xx/d2xx.h"
#include "sim/bench.h"
#include "sim/fault_effects.h"

using veld::Duration;
using veld::sim::bench;
using veld::sim::Bridge;
using veld::sim::Channel;
using veld::sim::FaultKind;
using veld::sim::FaultRule;
using veld::sim::kAnyBridge;
using veld::sim::TrafficEntry;

namespace {

/// One bridge call on its way into the record.
class Call {
  public:
    // The call is written straight into the record's next entry, so that recording it moves
    // and allocates nothing; only a call made while another is being recorded has its own.
    // The name is a literal, so its length is known without counting.
    template <std::size_t N>
    explicit Call(const char (&op)[N]) : bench_(&bench()) {
        e_ = bench_->traffic().open();
        if (e_ == nullptr)
            e_ = &own_.emplace();
        const Duration now = veld::clock().now();
        bench_->poll(now);
        e_->t = now;
        e_->op = std::string_view(op, N - 1);
    }
    template <std::size_t N>
    Call(const char (&op)[N], FT_HANDLE h) : Call(op) {
        e_->has_handle = true;
        e_->handle = h;
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    template <std::size_t N>
    void value(const char (&name)[N], std::int64_t v) {
        e_->values.emplace_back(std::string_view(name, N - 1), v);
    }
    void bridge(int id) { e_->bridge = id; }
    void handle(FT_HANDLE h) {
        e_->has_handle = true;
        e_->handle = h;
    }
    void bytes(TrafficEntry::Direction d, std::uint32_t requested, const std::uint8_t* data,
               std::uint32_t done) {
        e_->direction = d;
        e_->requested = requested;
        e_->done = done;
        if (data != nullptr)
            e_->data.assign(data, data + done);
    }
    FT_STATUS done(FT_STATUS s) {
        e_->status = s;
        if (own_)
            bench_->traffic().record(std::move(*own_));
        else
            bench_->traffic().commit();
        return s;
    }

    /// Runs the fault rules for this call on @p bridge; stray bytes and bad-command replies
    /// go straight into @p ch's queue.
    void faults(int bridge, Channel* ch) {
        if (!bench_->faults().empty())
            check_faults(bridge, ch);  // most calls run with no rule armed
    }

    /// The bench the call works on.
    veld::sim::Bench& on() { return *bench_; }
    /// When the call began: the bench acts on the call at that moment, unless it waits.
    [[nodiscard]] Duration at() const { return e_->t; }

    std::optional<FT_STATUS> fail;       ///< an injected failure status
    bool unplug = false;                 ///< the bridge goes during this call
    std::optional<std::uint32_t> limit;  ///< short transfer

  private:
    void check_faults(int bridge, Channel* ch) {
        const std::vector<FaultRule> hits = bench_->faults().check(e_->op, bridge);
        if (hits.empty())
            return;  // nothing fired: the call goes as it is
        veld::sim::FaultEffects fx = veld::sim::apply_faults(hits, ch, veld::clock().now());
        e_->fault = std::move(fx.names);
        fail = fx.fail;
        unplug = fx.unplug;
        limit = fx.limit;
    }

    veld::sim::Bench* bench_;
    TrafficEntry* e_ = nullptr;
    std::optional<TrafficEntry> own_;
};

/// Finds the live channel of @p h and runs the faults. @return FT_OK to go on, else the
/// status the call returns. An unplug fault pulls the bridge here unless @p defer_unplug.
FT_STATUS enter(Call& c, FT_HANDLE h, Bridge*& b, Channel*& ch, bool defer_unplug = false) {
    const FT_STATUS s = c.on().lookup(h, b, ch);
    if (s != FT_OK)
        return s;
    c.bridge(b->id());
    c.faults(b->id(), ch);
    if (c.unplug && !defer_unplug) {
        b->unplug();
        return FT_IO_ERROR;
    }
    if (c.fail)
        return *c.fail;
    return FT_OK;
}

/// Shorthand for the calls that only need the channel.
#define VELD_ENTER(call, handle)                                      \
    Bridge* b = nullptr;                                              \
    Channel* ch = nullptr;                                            \
    if (const FT_STATUS s_ = enter(call, handle, b, ch); s_ != FT_OK) \
        return call.done(s_);                                         \
    static_cast<void>(b)

bool valid_bit_mode(std::uint8_t mode) {
    switch (mode) {
        case FT_BITMODE_RESET:
        case FT_BITMODE_ASYNC_BITBANG:
        case FT_BITMODE_MPSSE:
        case FT_BITMODE_SYNC_BITBANG:
        case FT_BITMODE_MCU_HOST:
        case FT_BITMODE_FAST_SERIAL:
        case FT_BITMODE_CBUS_BITBANG:
        case FT_BITMODE_SYNC_FIFO:
            return true;
        default:
            return false;
    }
}

bool valid_transfer_size(std::uint32_t n) {
    return n >= 64 && n <= 65536 && n % 64 == 0;
}

}  // namespace

// --- Enumeration ---------------------------------------------------------------------------

FT_STATUS FT_CreateDeviceInfoList(std::uint32_t* numDevs) {
    Call c("FT_CreateDeviceInfoList");
    c.faults(kAnyBridge, nullptr);
    if (c.fail)
        return c.done(*c.fail);
    if (numDevs == nullptr)
        return c.done(FT_INVALID_PARAMETER);
    bench().take_snapshot();
    *numDevs = static_cast<std::uint32_t>(bench().snapshot().size());
    c.value("count", *numDevs);
    return c.done(FT_OK);
}

FT_STATUS FT_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE* dest, std::uint32_t* numDevs) {
    Call c("FT_GetDeviceInfoList");
    c.faults(kAnyBridge, nullptr);
    if (c.fail)
        return c.done(*c.fail);
    if (dest == nullptr || numDevs == nullptr)
        return c.done(FT_INVALID_PARAMETER);
    const auto& snap = bench().snapshot();
    const std::uint32_t n =
        std::min<std::uint32_t>(*numDevs, static_cast<std::uint32_t>(snap.size()));
    c.value("capacity", *numDevs);
    for (std::uint32_t i = 0; i < n; ++i)
        dest[i] = snap[i].info;
    *numDevs = n;
    c.value("count", n);
    return c.done(FT_OK);
}

// --- Open and close ------------------------------------------------------------------------

namespace {
bool g_lastOpenAccessDenied = false;
}  // namespace

const char* FT_LibraryProblem() {
    return nullptr;  // the virtual board is linked in
}

bool FT_LastOpenAccessDenied() {
    return g_lastOpenAccessDenied;
}

const char* FT_LastLibraryError() {
    return nullptr;  // the virtual board's statuses are its whole answer
}

FT_STATUS FT_Open(int deviceNumber, FT_HANDLE* pHandle) {
    Call c("FT_Open");
    g_lastOpenAccessDenied = false;
    c.value("index", deviceNumber);
    const int id = bench().attached_bridge(deviceNumber);
    c.bridge(id);
    c.faults(id, nullptr);
    if (c.unplug && id >= 0) {
        bench().unplug(id);
        return c.done(FT_DEVICE_NOT_FOUND);
    }
    if (c.fail)
        return c.done(*c.fail);
    if (pHandle == nullptr)
        return c.done(FT_INVALID_PARAMETER);
    FT_HANDLE h = FT_NOT_OPEN;
    const FT_STATUS s = bench().open(deviceNumber, h);
    if (s == FT_OK) {
        *pHandle = h;
        c.handle(h);
    } else if (const Bridge* denied = bench().bridge(id)) {
        g_lastOpenAccessDenied = denied->spec().no_access && !denied->spec().open_elsewhere;
    }
    return c.done(s);
}

FT_STATUS FT_Close(FT_HANDLE handle) {
    Call c("FT_Close", handle);
    Bridge* b = nullptr;
    Channel* ch = nullptr;
    if (bench().lookup(handle, b, ch) == FT_OK) {
        c.bridge(b->id());
        c.faults(b->id(), ch);
        if (c.unplug)
            b->unplug();  // a bridge gone while closing still lets the handle go
        if (c.fail)
            return c.done(*c.fail);
    }
    return c.done(bench().close(handle));
}

FT_STATUS FT_GetDeviceInfo(FT_HANDLE handle, std::uint32_t* type, std::uint32_t* id,
                           char* serialNumber, char* description, void*) {
    Call c("FT_GetDeviceInfo", handle);
    VELD_ENTER(c, handle);
    if (type == nullptr || id == nullptr || serialNumber == nullptr || description == nullptr)
        return c.done(FT_INVALID_PARAMETER);
    FT_DEVICE_LIST_INFO_NODE node{};
    if (const FT_STATUS s = bench().describe(handle, node); s != FT_OK)
        return c.done(s);
    *type = node.Type;
    *id = node.ID;
    std::memcpy(serialNumber, node.SerialNumber, sizeof node.SerialNumber);
    std::memcpy(description, node.Description, sizeof node.Description);
    return c.done(FT_OK);
}

FT_STATUS FT_CyclePort(FT_HANDLE handle) {
    Call c("FT_CyclePort", handle);
    VELD_ENTER(c, handle);
    // The port drops off the bus and comes back: a new power-up and a stale handle.
    bench().replug(b->id());
    return c.done(FT_OK);
}

// --- Data ----------------------------------------------------------------------------------

FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, std::uint32_t toWrite,
                   std::uint32_t* bytesWritten) {
    Call c("FT_Write", handle);
    if (bytesWritten != nullptr)
        *bytesWritten = 0;
    const auto* data = static_cast<const std::uint8_t*>(buffer);
    Bridge* b = nullptr;
    Channel* ch = nullptr;
    if (const FT_STATUS s = enter(c, handle, b, ch, true); s != FT_OK) {
        c.bytes(TrafficEntry::Direction::Out, toWrite, nullptr, 0);
        return c.done(s);
    }
    if (buffer == nullptr || bytesWritten == nullptr) {
        c.bytes(TrafficEntry::Direction::Out, toWrite, nullptr, 0);
        return c.done(FT_INVALID_PARAMETER);
    }
    if (c.unplug) {
        // Pulled halfway: the first half reached the chip before it lost power.
        const std::uint32_t half = toWrite / 2;
        ch->write(data, half, c.at());
        b->unplug();
        c.bytes(TrafficEntry::Direction::Out, toWrite, data, half);
        return c.done(FT_IO_ERROR);
    }
    const std::uint32_t offered = c.limit ? std::min(toWrite, *c.limit) : toWrite;
    const auto n = static_cast<std::uint32_t>(ch->write(data, offered, c.at()));
    *bytesWritten = n;
    c.bytes(TrafficEntry::Direction::Out, toWrite, data, n);
    return c.done(FT_OK);
}

FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, std::uint32_t toRead,
                  std::uint32_t* bytesReturned) {
    Call c("FT_Read", handle);
    if (bytesReturned != nullptr)
        *bytesReturned = 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    Bridge* b = nullptr;
    Channel* ch = nullptr;
    if (const FT_STATUS s = enter(c, handle, b, ch); s != FT_OK) {
        c.bytes(TrafficEntry::Direction::In, toRead, nullptr, 0);
        return c.done(s);
    }
    if (buffer == nullptr || bytesReturned == nullptr) {
        // The driver reports bad arguments to a read as an I/O error.
        c.bytes(TrafficEntry::Direction::In, toRead, nullptr, 0);
        return c.done(FT_IO_ERROR);
    }
    const std::uint32_t want = c.limit ? std::min(toRead, *c.limit) : toRead;
    const std::uint32_t timeout_ms = ch->settings.read_timeout_ms;
    const Duration deadline = c.at() + std::chrono::milliseconds(timeout_ms);
    // Mostly the bytes are there already, and the read takes them at once.
    Duration now = c.at();
    std::size_t ready = ch->available(now);
    while (ready < want) {
        std::optional<Duration> next = ch->next_arrival(now);
        const std::optional<Duration> event = bench().next_event();
        if (event && (!next || *event < *next))
            next = event;
        // A time-out of 0 waits without limit; with nothing on its way the wait would never
        // end, so the read returns what there is.
        if (timeout_ms != 0 && (!next || *next > deadline))
            next = deadline;
        if (!next)
            break;
        if (*next > now)
            veld::clock().sleep_for(*next - now);
        bench().poll();
        if (bench().lookup(handle, b, ch) != FT_OK) {
            c.bytes(TrafficEntry::Direction::In, toRead, nullptr, 0);
            return c.done(FT_IO_ERROR);
        }
        now = veld::clock().now();
        ready = ch->available(now);
        if (timeout_ms != 0 && now >= deadline)
            break;
    }
    const auto n = static_cast<std::uint32_t>(ch->take(out, want, now, ready));
    *bytesReturned = n;
    c.bytes(TrafficEntry::Direction::In, toRead, out, n);
    return c.done(FT_OK);
}

FT_STATUS FT_GetQueueStatus(FT_HANDLE handle, std::uint32_t* rxBytes) {
    Call c("FT_GetQueueStatus", handle);
    VELD_ENTER(c, handle);
    if (rxBytes == nullptr)
        return c.done(FT_INVALID_PARAMETER);
    *rxBytes = static_cast<std::uint32_t>(ch->available(c.at()));
    c.value("rx", *rxBytes);
    return c.done(FT_OK);
}

FT_STATUS FT_GetStatus(FT_HANDLE handle, std::uint32_t* rxBytes, std::uint32_t* txBytes,
                       std::uint32_t* events) {
    Call c("FT_GetStatus", handle);
    VELD_ENTER(c, handle);
    if (rxBytes == nullptr || txBytes == nullptr || events == nullptr) {
        return c.done(FT_INVALID_PARAMETER);
    }
    *rxBytes = static_cast<std::uint32_t>(ch->available(veld::clock().now()));
    // The engine takes every byte as it arrives, so nothing waits to be sent.
    *txBytes = 0;
    *events = 0;
    c.value("rx", *rxBytes);
    c.value("tx", 0);
    return c.done(FT_OK);
}

FT_STATUS FT_Purge(FT_HANDLE handle, std::uint32_t mask) {
    Call c("FT_Purge", handle);
    c.value("mask", mask);
    VELD_ENTER(c, handle);
    // TX: the engine has taken every byte already; a partly received command stays.
    if ((mask & FT_PURGE_RX) != 0)
        ch->purge_rx();
    return c.done(FT_OK);
}

FT_STATUS FT_ResetDevice(FT_HANDLE handle) {
    Call c("FT_ResetDevice", handle);
    VELD_ENTER(c, handle);
    ch->reset_device();
    return c.done(FT_OK);
}

// --- Configuration -------------------------------------------------------------------------

FT_STATUS FT_SetBaudRate(FT_HANDLE handle, std::uint32_t baudRate) {
    Call c("FT_SetBaudRate", handle);
    c.value("baud", baudRate);
    VELD_ENTER(c, handle);
    // The FT232H's UART runs from 183 baud to 12 Mbaud; SCK in MPSSE mode does not follow it.
    if (baudRate < 183 || baudRate > 12'000'000)
        return c.done(FT_INVALID_BAUD_RATE);
    ch->settings.baud = baudRate;
    return c.done(FT_OK);
}

FT_STATUS FT_SetBitMode(FT_HANDLE handle, std::uint8_t mask, std::uint8_t mode) {
    Call c("FT_SetBitMode", handle);
    c.value("mask", mask);
    c.value("mode", mode);
    VELD_ENTER(c, handle);
    if (!valid_bit_mode(mode))
        return c.done(FT_INVALID_PARAMETER);
    ch->set_bit_mode(mask, mode, veld::clock().now());
    return c.done(FT_OK);
}

FT_STATUS FT_GetBitMode(FT_HANDLE handle, std::uint8_t* pins) {
    Call c("FT_GetBitMode", handle);
    VELD_ENTER(c, handle);
    if (pins == nullptr)
        return c.done(FT_INVALID_PARAMETER);
    *pins = ch->pins(veld::clock().now());
    c.value("pins", *pins);
    return c.done(FT_OK);
}

FT_STATUS FT_SetUSBParameters(FT_HANDLE handle, std::uint32_t inTransferSize,
                              std::uint32_t outTransferSize) {
    Call c("FT_SetUSBParameters", handle);
    c.value("in", inTransferSize);
    c.value("out", outTransferSize);
    VELD_ENTER(c, handle);
    // Multiples of 64 from 64 to 64 KiB; an out size of 0 leaves it as it is.
    if (!valid_transfer_size(inTransferSize) ||
        (outTransferSize != 0 && !valid_transfer_size(outTransferSize))) {
        return c.done(FT_INVALID_PARAMETER);
    }
    ch->settings.usb_in = inTransferSize;
    if (outTransferSize != 0)
        ch->settings.usb_out = outTransferSize;
    return c.done(FT_OK);
}

FT_STATUS FT_SetChars(FT_HANDLE handle, std::uint8_t eventChar, std::uint8_t eventCharEnabled,
                      std::uint8_t errorChar, std::uint8_t errorCharEnabled) {
    Call c("FT_SetChars", handle);
    c.value("event_char", eventChar);
    c.value("event_enabled", eventCharEnabled);
    c.value("error_char", errorChar);
    c.value("error_enabled", errorCharEnabled);
    VELD_ENTER(c, handle);
    ch->settings.event_char = eventChar;
    ch->settings.event_char_on = eventCharEnabled != 0;
    ch->settings.error_char = errorChar;
    ch->settings.error_char_on = errorCharEnabled != 0;
    return c.done(FT_OK);
}

FT_STATUS FT_SetTimeouts(FT_HANDLE handle, std::uint32_t readTimeoutMs,
                         std::uint32_t writeTimeoutMs) {
    Call c("FT_SetTimeouts", handle);
    c.value("read_ms", readTimeoutMs);
    c.value("write_ms", writeTimeoutMs);
    VELD_ENTER(c, handle);
    ch->settings.read_timeout_ms = readTimeoutMs;
    ch->settings.write_timeout_ms = writeTimeoutMs;
    return c.done(FT_OK);
}

FT_STATUS FT_SetLatencyTimer(FT_HANDLE handle, std::uint8_t ms) {
    Call c("FT_SetLatencyTimer", handle);
    c.value("ms", ms);
    VELD_ENTER(c, handle);
    if (ms < 2)
        return c.done(FT_INVALID_PARAMETER);
    ch->settings.latency_ms = ms;
    return c.done(FT_OK);
}

FT_STATUS FT_SetFlowControl(FT_HANDLE handle, std::uint16_t flowControl, std::uint8_t xon,
                            std::uint8_t xoff) {
    Call c("FT_SetFlowControl", handle);
    c.value("flow", flowControl);
    c.value("xon", xon);
    c.value("xoff", xoff);
    VELD_ENTER(c, handle);
    if (flowControl != FT_FLOW_NONE && flowControl != FT_FLOW_RTS_CTS &&
        flowControl != FT_FLOW_DTR_DSR && flowControl != FT_FLOW_XON_XOFF) {
        return c.done(FT_INVALID_PARAMETER);
    }
    ch->settings.flow = flowControl;
    ch->settings.xon = xon;
    ch->settings.xoff = xoff;
    return c.done(FT_OK);
}

FT_STATUS FT_SetBreakOff(FT_HANDLE handle) {
    Call c("FT_SetBreakOff", handle);
    VELD_ENTER(c, handle);
    ch->settings.break_on = false;
    return c.done(FT_OK);
}

// --- Versions ------------------------------------------------------------------------------

FT_STATUS FT_GetLibraryVersion(std::uint32_t* version) {
    Call c("FT_GetLibraryVersion");
    c.faults(kAnyBridge, nullptr);
    if (c.fail)
        return c.done(*c.fail);
    if (version == nullptr)
        return c.done(FT_INVALID_PARAMETER);
    *version = bench().options().library_version;
    c.value("version", *version);
    return c.done(FT_OK);
}

FT_STATUS FT_GetDriverVersion(FT_HANDLE handle, std::uint32_t* version) {
    Call c("FT_GetDriverVersion", handle);
    VELD_ENTER(c, handle);
    if (version == nullptr)
        return c.done(FT_INVALID_PARAMETER);
    *version = bench().options().driver_version;
    c.value("version", *version);
    return c.done(FT_OK);
}
