/*
 * Holds the supervisor state, zero-initialised: every flag off, pointers null.
 */
#include "link/supervisor_state.h"

SupervisorState g_supervisor{};
