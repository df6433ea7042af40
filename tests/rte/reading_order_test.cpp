// The Tab key's order: the panel as it is read, frames kept together.
#include "platform/rte/reading_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using veld::rte::Rect;

struct Case {
    const char* what;
    std::vector<Rect> places;
    std::vector<Rect> frames;
    std::vector<std::size_t> order;
};

TEST(ReadingOrder, RowsTopToBottomLeftToRightAndFramesTogether) {
    const Case cases[] = {
        {"listed out of order", {{50, 10, 20, 20}, {10, 10, 20, 20}}, {}, {1, 0}},
        {"one row, listed right to left", {{10, 200, 20, 20}, {10, 10, 20, 20}}, {}, {1, 0}},
        // Tops a few pixels apart stand in one row; further apart, in the next.
        {"row within the slack",
         {{18, 100, 20, 20}, {10, 200, 20, 20}, {12, 10, 20, 20}},
         {},
         {2, 0, 1}},
        {"row beyond the slack", {{21, 10, 20, 20}, {10, 200, 20, 20}}, {}, {1, 0}},
        // A frame's places are read together, before what stands right of the frame.
        {"frame read whole",
         {{60, 20, 10, 10}, {30, 20, 10, 10}, {30, 200, 10, 10}},
         {{20, 10, 100, 60}},
         {1, 0, 2}},
        // Nested frames: a place belongs to the smallest that holds it.
        {"nested frames",
         {{30, 20, 10, 10}, {90, 20, 10, 10}, {30, 80, 10, 10}},
         {{20, 10, 200, 100}, {20, 60, 50, 30}},
         {0, 1, 2}},
        {"nothing to order", {}, {{0, 0, 10, 10}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(veld::rte::reading_order(c.places, c.frames), c.order);
    }
}

}  // namespace
