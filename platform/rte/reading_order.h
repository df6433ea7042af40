#pragma once
// The order in which an operator reads a panel, for the Tab key: what the resource lists
// first is not always what stands first on the screen.

#include <cstddef>
#include <vector>

#include "platform/rte/model.h"

namespace veld::rte {

/// Places whose tops lie this close to the top of a row's first place are in that row.
inline constexpr int kRowSlack = 10;

/// @return the indices of @p places in reading order: rows from top to bottom, left to right
/// within a row. A place whose centre lies inside one of @p frames (the smallest, where frames
/// nest) is read with that frame's other places, where the frame stands among the rest.
std::vector<std::size_t> reading_order(const std::vector<Rect>& places,
                                       const std::vector<Rect>& frames);

}  // namespace veld::rte
