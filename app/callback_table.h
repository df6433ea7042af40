#pragma once
#include <cstddef>

#include "platform/rte/rte.h"

/// Every callback the resource names, by the name it uses.
const CallbackEntry* program_callbacks(std::size_t* count);
