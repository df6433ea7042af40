#pragma once
// What the fault rules that fired on one call ask of it, gathered the same way by both doors
// into the bench (the bridge API and the libusb stand-in).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/d2xx/d2xx.h"
#include "sim/channel.h"
#include "sim/faults.h"

namespace veld::sim {

struct FaultEffects {
    std::optional<FT_STATUS> fail;       ///< the first injected failure status
    bool unplug = false;                 ///< the bridge goes during this call
    std::optional<std::uint32_t> limit;  ///< the shortest short transfer asked for
    std::string names;                   ///< the kinds that fired, comma-separated
};

/// Gathers @p hits into their effects; stray bytes and bad-command replies go straight into
/// @p ch's queue (when there is a channel) at @p now.
FaultEffects apply_faults(const std::vector<FaultRule>& hits, Channel* ch, Duration now);

}  // namespace veld::sim
