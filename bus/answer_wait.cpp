/*
 * Waits out the caller's minimum, then polls the receive queue every half millisecond until enough
 * bytes wait, a query fails or the deadline passes.
 */
#include "bus/answer_wait.h"

#include "platform/clock/clock.h"
#include "platform/rte/rte.h"

namespace {

/// Between two looks at the queue: a few of the bus's microframes.
constexpr double kPollSeconds = 0.0005;

}  // namespace

FT_STATUS wait_for_answer(FT_HANDLE handle, std::uint32_t needed, double minimumSeconds,
                          std::uint32_t& waiting) {
    // The deadline counts from the call's start, so the minimum wait uses part of it: a 3 ms
    // minimum leaves about 47 ms of polling.
    const veld::Duration deadline =
        veld::clock().now() + veld::seconds_to_duration(kAnswerDeadlineSeconds);
    Delay(minimumSeconds);
    for (;;) {
        waiting = 0;
        const FT_STATUS status = FT_GetQueueStatus(handle, &waiting);
        if (status != FT_OK || waiting >= needed || veld::clock().now() >= deadline)
            return status;
        Delay(kPollSeconds);
    }
}
