#pragma once
// The program keeps a bridge handle in 32 bits (it shows it as eight hexadecimal digits); the
// driver's handles are pointers. Each open bridge gets a small number here instead.

#include <array>
#include <cstdint>

#include "platform/d2xx/d2xx.h"
#include "platform/d2xx/windows/ftd2xx_abi.h"

namespace veld::d2xx::windows {

class HandleTable {
  public:
    /// Bridges open at once; the program opens one.
    static constexpr std::size_t kSlots = 16;

    /// @return the program's handle for @p native, or FT_NOT_OPEN when the table is full.
    FT_HANDLE add(abi::Handle native) {
        for (std::size_t i = 0; i < kSlots; ++i) {
            if (slots_[i] == nullptr) {
                slots_[i] = native;
                return static_cast<FT_HANDLE>(kFirst + i);
            }
        }
        return FT_NOT_OPEN;
    }
    /// @return the driver's handle behind @p h, or null for a handle we did not give out.
    [[nodiscard]] abi::Handle native(FT_HANDLE h) const {
        const std::int64_t i = static_cast<std::int64_t>(h) - kFirst;
        if (i < 0 || i >= static_cast<std::int64_t>(kSlots))
            return nullptr;
        return slots_[static_cast<std::size_t>(i)];
    }
    /// @return the program's handle for a driver handle, or 0 when it is none of ours.
    [[nodiscard]] FT_HANDLE find(abi::Handle native) const {
        for (std::size_t i = 0; native != nullptr && i < kSlots; ++i)
            if (slots_[i] == native)
                return static_cast<FT_HANDLE>(kFirst + i);
        return 0;
    }
    void remove(FT_HANDLE h) {
        const std::int64_t i = static_cast<std::int64_t>(h) - kFirst;
        if (i >= 0 && i < static_cast<std::int64_t>(kSlots))
            slots_[static_cast<std::size_t>(i)] = nullptr;
    }

  private:
    /// Handles start above 0 (a record's "no one opened it") and far from FT_NOT_OPEN.
    static constexpr std::int64_t kFirst = 1;
    std::array<abi::Handle, kSlots> slots_{};
};

}  // namespace veld::d2xx::windows
