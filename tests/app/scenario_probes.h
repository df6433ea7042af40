#pragma once
// What the scenario tests read off the running program and its bench: a control's value, the
// debug log, counts of texts and bridge calls, and fault rules to arm.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/rte/headless.h"
#include "platform/rte/rte.h"
#include "sim/faults.h"
#include "tests/app/program_scenario.h"
#include "ui/core/panel_handles.h"
#include "ui/main_uir.h"

namespace veld::test {

/// @return the integer value of @p control on @p panel (-1, and a failed check, if unreadable).
inline int ctrl_int(int panel, int control) {
    int value = -1;
    EXPECT_GE(GetCtrlVal(panel, control, &value), 0);
    return value;
}

/// @return the debug panel's log as it stands.
inline std::string log_text() {
    return rte::headless::value_text(g_panels.debug, PANELDEBUG_DEBUG_MESSAGES);
}

/// @return how often @p part occurs in @p text, overlapping occurrences included.
inline std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

/// @return a fault rule for the bridge call @p op.
inline sim::FaultRule rule(const std::string& op, sim::FaultKind kind, std::uint32_t after = 0,
                           std::uint32_t limit = 0, std::uint32_t times = 1) {
    sim::FaultRule r;
    r.op = op;
    r.kind = kind;
    r.after = after;
    r.limit = limit;
    r.times = times;
    return r;
}

/// @return how many calls of the bridge API @p op the door's bench has recorded.
inline std::size_t count_calls(const char* op) {
    std::size_t n = 0;
    for (const auto& e : door_bench().traffic().entries())
        n += door_bridge_op(e) == op ? 1 : 0;
    return n;
}

}  // namespace veld::test
