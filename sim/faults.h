#pragma once
// Seeded, deterministic fault injection on the bridge operations. A rule names an operation
// ("FT_Write", ..., or "*" for any) and optionally a bridge; it lets `after` matching calls
// through, then fires on `times` matching calls (0 = on every one), each with `probability`
// drawn from its own generator seeded with `seed`, so a failing run replays exactly.

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/d2xx/d2xx.h"

namespace veld::sim {

enum class FaultKind : std::uint8_t {
    Fail,        ///< the call returns `status` and does nothing else
    ShortRead,   ///< FT_Read returns at most `limit` bytes, FT_OK
    ShortWrite,  ///< FT_Write takes at most `limit` bytes, FT_OK; the rest are lost
    StrayBytes,  ///< `bytes` appear in the receive queue before the call runs
    BadCommand,  ///< 0xFA `opcode` appears in the receive queue before the call runs
    Unplug,      ///< the bridge is pulled during the call, which fails with FT_IO_ERROR
};

const char* fault_kind_name(FaultKind k);
/// @return false when @p name is no kind's name.
bool fault_kind_from_name(std::string_view name, FaultKind& out);

inline constexpr int kAnyBridge = -1;

struct FaultRule {
    std::string op = "*";     ///< operation name, or "*"
    int bridge = kAnyBridge;  ///< bridge id, or kAnyBridge
    FaultKind kind = FaultKind::Fail;
    FT_STATUS status = FT_IO_ERROR;
    std::uint32_t after = 0;          ///< matching calls let through before the rule may fire
    std::uint32_t times = 1;          ///< firings; 0 = no limit
    double probability = 1.0;         ///< chance per eligible call
    std::uint64_t seed = 0;           ///< seed of the rule's own generator
    std::uint32_t limit = 0;          ///< bytes a short read or write lets through
    std::vector<std::uint8_t> bytes;  ///< stray bytes
    std::uint8_t opcode = 0xAA;       ///< second byte of the bad-command reply
};

class FaultSet {
  public:
    /// @return the rule's id.
    int add(const FaultRule& rule);
    void remove(int id);
    void clear();
    [[nodiscard]] bool empty() const { return rules_.empty(); }
    [[nodiscard]] std::size_t size() const { return rules_.size(); }

    /// Counts one call of @p op on @p bridge (kAnyBridge when the call names none) against
    /// every rule and @return the rules that fire, in the order they were added.
    std::vector<FaultRule> check(std::string_view op, int bridge) { return check(op, {}, bridge); }
    /// The same for a call that also answers to a second name @p alias (empty for none): a
    /// rule naming either, or "*", counts the call once.
    std::vector<FaultRule> check(std::string_view op, std::string_view alias, int bridge);

    /// Times the rule @p id fired (0 for an unknown id).
    [[nodiscard]] std::uint64_t fired(int id) const;

  private:
    struct Entry {
        int id;
        FaultRule rule;
        std::mt19937_64 rng;
        std::uint64_t seen = 0;   ///< matching calls
        std::uint64_t fired = 0;  ///< firings
    };
    std::vector<Entry> rules_;
    int next_id_ = 1;
};

}  // namespace veld::sim
