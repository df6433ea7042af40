/*
 * Folds the rules that one FaultSet::check call returned into a single FaultEffects record, in the
 * order they fired, while stray bytes and bad-command replies go straight into the channel's queue
 * as they are met.
 */
#include "sim/fault_effects.h"

#include <algorithm>

#include "platform/mpsse/mpsse_vocabulary.h"

namespace veld::sim {

FaultEffects apply_faults(const std::vector<FaultRule>& hits, Channel* ch, Duration now) {
    FaultEffects fx;
    for (const FaultRule& r : hits) {
        if (!fx.names.empty())
            fx.names += ",";
        fx.names += fault_kind_name(r.kind);
        switch (r.kind) {
            case FaultKind::Fail:
                // Only the first Fail rule in the list sets the status; later ones just add their
                // name.
                if (!fx.fail)
                    fx.fail = r.status;
                break;
            case FaultKind::Unplug:
                fx.unplug = true;
                break;
            case FaultKind::ShortRead:
            case FaultKind::ShortWrite:
                // Short reads and writes share one limit, the smallest asked for: limits 64 then
                // 16 leave 16.
                fx.limit = std::min(fx.limit.value_or(r.limit), r.limit);
                break;
            case FaultKind::StrayBytes:
                if (ch != nullptr)
                    ch->inject(r.bytes, now);
                break;
            case FaultKind::BadCommand:
                if (ch != nullptr)
                    ch->inject({mpsse::BAD_COMMAND_REPLY, r.opcode}, now);
                break;
        }
    }
    return fx;
}

}  // namespace veld::sim
