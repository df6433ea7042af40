/*
 * Keeps the fault rules, each with its own seeded generator and counters, and decides per call
 * which of them fire; kind names map both ways through one table. A rule is tested in a fixed
 * order: operation and bridge match, then the after warm-up, the times cap and the random draw, so
 * seen counts every matching call while fired counts only firings.
 */
#include "sim/faults.h"

#include <algorithm>
#include <array>
#include <utility>

namespace veld::sim {

namespace {
constexpr std::array<std::pair<FaultKind, const char*>, 6> kKindNames = {{
    {FaultKind::Fail, "fail"},
    {FaultKind::ShortRead, "short_read"},
    {FaultKind::ShortWrite, "short_write"},
    {FaultKind::StrayBytes, "stray_bytes"},
    {FaultKind::BadCommand, "bad_command"},
    {FaultKind::Unplug, "unplug"},
}};
}  // namespace

const char* fault_kind_name(FaultKind k) {
    for (const auto& [kind, name] : kKindNames) {
        if (kind == k)
            return name;
    }
    return "unknown";
}

bool fault_kind_from_name(std::string_view name, FaultKind& out) {
    for (const auto& [kind, n] : kKindNames) {
        if (name == n) {
            out = kind;
            return true;
        }
    }
    return false;
}

int FaultSet::add(const FaultRule& rule) {
    const int id = next_id_++;
    // Each rule's generator is seeded once here, so the same rules meeting the same calls replay
    // the same draws.
    rules_.push_back(Entry{id, rule, std::mt19937_64(rule.seed)});
    return id;
}

void FaultSet::remove(int id) {
    rules_.erase(
        std::remove_if(rules_.begin(), rules_.end(), [id](const Entry& e) { return e.id == id; }),
        rules_.end());
}

void FaultSet::clear() {
    rules_.clear();
}

std::uint64_t FaultSet::fired(int id) const {
    for (const Entry& e : rules_) {
        if (e.id == id)
            return e.fired;
    }
    return 0;
}

std::vector<FaultRule> FaultSet::check(std::string_view op, std::string_view alias, int bridge) {
    std::vector<FaultRule> hits;
    for (Entry& e : rules_) {
        const FaultRule& r = e.rule;
        // A call counts once even when both its name and its alias match the rule.
        if (r.op != "*" && r.op != op && (alias.empty() || r.op != alias))
            continue;
        if (r.bridge != kAnyBridge && r.bridge != bridge)
            continue;
        ++e.seen;
        // With after = 2 the first two matching calls only count; the third may fire.
        if (e.seen <= r.after)
            continue;
        if (r.times != 0 && e.fired >= r.times)
            continue;
        if (r.probability < 1.0) {
            // 53 random bits to a double in [0, 1): the same on every platform, unlike the
            // standard distributions.
            const double draw = static_cast<double>(e.rng() >> 11) * 0x1.0p-53;
            // The draw is taken only on calls that passed every other test, so calls held back by
            // after or times leave the generator's sequence alone.
            if (!(draw < r.probability))
                continue;
        }
        ++e.fired;
        hits.push_back(r);
    }
    return hits;
}

}  // namespace veld::sim
