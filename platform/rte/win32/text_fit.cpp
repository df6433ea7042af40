/*
 * Finds where a text message may grow and the largest font that fits there. text_room starts from
 * the visible area, narrows it to the inside of a frame holding the text's top-left corner, then
 * cuts it at the nearest control to the right on the text's rows and the nearest below within that
 * width. fit_text tries sizes from largest down, one line before wrapped, and keeps the first that
 * fits. Neither result ends short of the text's own place.
 */
#include "platform/rte/win32/text_fit.h"

#include <algorithm>

namespace veld::rte::win32 {
namespace {

bool is_empty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

bool overlaps(const RECT& a, const RECT& b) {
    return !is_empty(a) && !is_empty(b) && a.left < b.right && b.left < a.right &&
           a.top < b.bottom && b.top < a.bottom;
}

// Half-open: a point on the right or bottom edge is outside.
bool holds_point(const RECT& r, LONG x, LONG y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

}  // namespace

RECT text_room(const RECT& place, const RECT& area, const std::vector<RECT>& frames,
               const std::vector<RECT>& others, int frame_edge) {
    RECT box = area;
    for (const RECT& f : frames) {
        const RECT inner{f.left + frame_edge, f.top + frame_edge, f.right - frame_edge,
                         f.bottom - frame_edge};
        // Only frames around the text's corner limit it; nested frames narrow the box in turn.
        if (holds_point(inner, place.left, place.top)) {
            box.left = std::max(box.left, inner.left);
            box.top = std::max(box.top, inner.top);
            box.right = std::min(box.right, inner.right);
            box.bottom = std::min(box.bottom, inner.bottom);
        }
    }
    LONG right = box.right;
    LONG bottom = box.bottom;
    // At least one row tall, so a text of zero height still finds controls on its line.
    const LONG rows_end = place.top + std::max<LONG>(place.bottom - place.top, 1);
    for (const RECT& o : others) {
        // Controls already overlapping the text's place do not limit it.
        if (is_empty(o) || overlaps(o, place))
            continue;
        if (o.left > place.left && o.top < rows_end && o.bottom > place.top)
            right = std::min(right, o.left);
    }
    // Uses the right edge already cut, so only controls under the narrowed width end the room's
    // height.
    for (const RECT& o : others) {
        if (is_empty(o) || overlaps(o, place))
            continue;
        if (o.top > place.top && o.left < right && o.right > place.left)
            bottom = std::min(bottom, o.top);
    }
    // Never smaller than the place itself, even when a control lies inside it.
    return RECT{place.left, place.top, std::max(right, place.right),
                std::max(bottom, place.bottom)};
}

TextFit fit_text(const RECT& place, const RECT& room, int largest, int smallest,
                 const MeasureText& measure) {
    TextFit fit;
    const LONG room_width = room.right - room.left;
    const LONG room_height = room.bottom - room.top;
    for (int px = largest; px >= smallest; --px) {
        for (const bool wrap : {false, true}) {
            const SIZE need = measure(px, wrap, static_cast<int>(room_width));
            if (need.cx <= room_width && need.cy <= room_height) {
                fit.pixels = px;
                fit.wrap = wrap;
                // Grows from the place to what is needed, e.g. place 100x20 needing 140x16 gives
                // 140x20.
                fit.rect = RECT{place.left, place.top,
                                place.left + std::max(place.right - place.left, need.cx),
                                place.top + std::max(place.bottom - place.top, need.cy)};
                return fit;
            }
        }
    }
    // Nothing fit: the smallest size, wrapped, takes the whole room and is marked as not fitting.
    fit.pixels = smallest;
    fit.wrap = true;
    fit.fits = false;
    fit.rect = room;
    return fit;
}

}  // namespace veld::rte::win32
