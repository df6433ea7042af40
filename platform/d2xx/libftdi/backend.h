#pragma once
// Run-long state of the libftdi1 backend of the bridge API: the driver in use, the last
// device-list snapshot and the open channels behind the handles (open_close.cpp).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/d2xx/d2xx.h"
#include "platform/d2xx/libftdi/data.h"
#include "platform/d2xx/libftdi/device_list.h"
#include "platform/d2xx/libftdi/ftdi_port.h"

namespace veld::ftdi {

// The open channels behind D2XX handles. A handle is a positive 32-bit value: its low bits
// index a slot of a bounded table, its high bits count opens, so a closed handle does not
// come back for a later open of the same slot (until about 2^28 opens have passed), and
// a handle in use is never handed out twice. 0 and FT_NOT_OPEN (-1) are never handles.

template <typename T, std::size_t Slots = 8>
class HandleTable {
    static constexpr int kSlotBits = 3;
    static_assert(Slots <= (std::size_t{1} << kSlotBits));

  public:
    /// Takes @p item into a free slot. @return its handle, or FT_NOT_OPEN when all slots are
    /// taken (the item is then dropped).
    FT_HANDLE insert(std::unique_ptr<T> item) {
        for (std::size_t i = 0; i < Slots; ++i) {
            if (slots_[i].item)
                continue;
            if (generation_ >= kMaxGeneration)
                generation_ = 0;
            ++generation_;
            slots_[i].handle = static_cast<FT_HANDLE>(generation_ << kSlotBits | i);
            slots_[i].item = std::move(item);
            return slots_[i].handle;
        }
        return FT_NOT_OPEN;
    }

    /// @return true when no slot is free.
    bool full() const {
        for (const Slot& s : slots_) {
            if (!s.item)
                return false;
        }
        return true;
    }

    /// @return the item behind @p handle, or nullptr for a handle that is not open.
    T* find(FT_HANDLE handle) const {
        const std::size_t i = index_of(handle);
        return i < Slots ? slots_[i].item.get() : nullptr;
    }

    /// Takes the item behind @p handle out of the table; nullptr when it is not open.
    std::unique_ptr<T> erase(FT_HANDLE handle) {
        const std::size_t i = index_of(handle);
        return i < Slots ? std::move(slots_[i].item) : nullptr;
    }

    /// Calls @p f(handle, item) for every open item.
    template <typename F>
    void for_each(F&& f) const {
        for (const Slot& s : slots_) {
            if (s.item)
                f(s.handle, *s.item);
        }
    }

  private:
    struct Slot {
        FT_HANDLE handle = 0;
        std::unique_ptr<T> item;
    };
    static constexpr std::uint32_t kMaxGeneration = 0x7FFFFFFFu >> kSlotBits;

    /// @return the slot of open handle @p handle, or Slots when it is not open.
    std::size_t index_of(FT_HANDLE handle) const {
        if (handle <= 0)
            return Slots;
        const auto index = static_cast<std::size_t>(handle) & ((1u << kSlotBits) - 1);
        if (index >= Slots)
            return Slots;
        const Slot& s = slots_[index];
        return s.item && s.handle == handle ? index : Slots;
    }

    std::array<Slot, Slots> slots_{};
    std::uint32_t generation_ = 0;
};

// D2XX version words: major, minor and build in bytes 2, 1 and 0, each written as two
// decimal digits in hex nibbles, so 3.01.15 is 0x00030115 and prints right with %02x.

/// @return @p v as a version word; a part below 0 reads 0 and one above 99 reads 99, the
/// most two digits hold.
[[nodiscard]] std::uint32_t version_word(const VersionTriple& v);

/// D2XX's documented default read time-out.
inline constexpr Duration kDefaultReadTimeout = std::chrono::milliseconds(300);

/// One channel opened through FT_Open.
struct OpenDevice {
    std::unique_ptr<FtdiPort> port;               ///< the open channel
    RxBuffer rx;                                  ///< bytes read but not yet handed out
    std::uint8_t bus = 0;                         ///< USB bus of the device
    std::uint8_t address = 0;                     ///< USB address of the device
    int interface = 0;                            ///< channel opened
    Duration read_timeout = kDefaultReadTimeout;  ///< FT_Read's wait
    LineSettings line;                            ///< what FT_SetBreakOff sends again
};

struct BackendState {
    std::unique_ptr<FtdiDriver> own_driver;  ///< the libftdi1 driver, made on first use
    FtdiDriver* installed = nullptr;         ///< a test's driver; wins over own_driver
    std::vector<ListedNode> snapshot;        ///< records of the last FT_CreateDeviceInfoList
    HandleTable<OpenDevice> open;            ///< channels behind the handles
    bool last_open_access_denied = false;    ///< the last FT_Open met kOpenAccessDenied
    std::string library_error;  ///< the library's words for the last call's failure, or ""
    /// Where the kernel shows USB devices; the strings of a device libusb may not open are
    /// read there (tests point it at a tree of their own).
    std::string sysfs_root = "/sys/bus/usb/devices";
};

/// The one instance.
BackendState& backend();
/// The driver in force: the installed one, else the libftdi1 driver.
FtdiDriver& driver();
/// Replaces the libftdi1 driver with @p d (not owned; nullptr goes back to libftdi1). For
/// tests: it must happen before any bridge call, with no handle open.
void install_driver(FtdiDriver* d);
/// The open handle, if any, of channel @p interface of the device at @p bus / @p address.
/// Matching by address means a bridge replugged since it was opened (it gets a new address)
/// lists as free, as D2XX lists it.
[[nodiscard]] OpenMark open_mark(std::uint8_t bus, std::uint8_t address, int interface);

/// Starts a bridge call on @p handle: the library's words of the call before are forgotten.
/// @return the channel behind @p handle, or nullptr for a handle that is not open.
[[nodiscard]] OpenDevice* enter(FT_HANDLE handle);
/// Starts a bridge call that takes no handle.
void forget_library_error();
/// map_status for what @p port's call @p op returned; a failure keeps the library's words
/// for it (FtdiPort::error_text), which FT_LastLibraryError gives until the next call.
[[nodiscard]] FT_STATUS port_status(FtdiOp op, int code, const FtdiPort& port);
/// The same for a listing or an open of the driver.
[[nodiscard]] FT_STATUS driver_status(const OpResult& r);

/// The libftdi1 implementation of the seam (libftdi_driver.cpp).
std::unique_ptr<FtdiDriver> make_libftdi_driver();

}  // namespace veld::ftdi
