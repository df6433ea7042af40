#pragma once
// The one rule by which the backends of the bridge API hand out handles, and the table that
// keeps what stands behind them (an open libftdi1 channel, a handle of FTDI's driver).
//
// A handle is a positive 32-bit value: its low bits index a slot of a bounded table, its high
// bits count opens, so a closed handle stays invalid after a later open of the same slot
// (until about 2^27 opens have passed), and a handle in use is never handed out twice. 0 (a
// list record's "no one here opened it") and FT_NOT_OPEN (-1) are never handles. A program
// that keeps a closed or stale handle by mistake therefore gets FT_INVALID_HANDLE, never
// another bridge.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/d2xx/d2xx.h"

namespace veld::d2xx {

template <typename T, std::size_t Slots = 8>
class HandleTable {
    static constexpr int kSlotBits = std::bit_width(Slots - 1);
    static_assert(Slots >= 2 && Slots <= 256);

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

    /// @return the handle of the first open item for which @p match(item) holds, or 0.
    template <typename F>
    FT_HANDLE find_if(F&& match) const {
        for (const Slot& s : slots_) {
            if (s.item && match(*s.item))
                return s.handle;
        }
        return 0;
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

}  // namespace veld::d2xx
