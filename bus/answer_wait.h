#pragma once
// Waiting for the bridge's answer to a read command. The chip answers within microseconds,
// but the answer reaches the host's receive queue only through the driver's USB transfers:
// 125 us microframes, hubs, a busy machine. A queue looked at once after a fixed wait may
// still lack bytes that arrive a moment later, so the waits of the bus operations are
// minimums, after which the queue is asked again until the count needed is there or a
// deadline has passed.

#include <cstdint>

#include "platform/d2xx/d2xx.h"

/// How long after the request an answer may still come before it counts as missing.
inline constexpr double kAnswerDeadlineSeconds = 0.05;

/// Waits @p minimumSeconds, then asks the receive queue of @p handle until at least
/// @p needed bytes wait in it, the query fails, or kAnswerDeadlineSeconds have passed since
/// the call began. More bytes than needed end the wait at once (the caller tells them apart).
/// @param[out] waiting the count the last query gave (0 when it failed).
/// @return the status of the last query.
[[nodiscard]] FT_STATUS wait_for_answer(FT_HANDLE handle, std::uint32_t needed,
                                        double minimumSeconds, std::uint32_t& waiting);
