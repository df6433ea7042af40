/*
 * Orders places for keyboard traversal. Each place is matched to the smallest frame holding its
 * centre. Each frame that holds any place becomes one unit standing for all its places, and each
 * free place becomes a unit of its own. Units are sorted into rows by sort_by_rows and then
 * expanded in that order, a frame's places sorted into rows among themselves, so every place index
 * appears exactly once.
 */
#include "platform/rte/reading_order.h"

#include <algorithm>
#include <optional>

namespace veld::rte {
namespace {

// Only the centre of place is tested, with right and bottom edges exclusive, so a place straddling
// a frame's edge belongs to it only if its centre lies inside.
bool holds(const Rect& frame, const Rect& place) {
    const int x = place.left + place.width / 2;
    const int y = place.top + place.height / 2;
    return x >= frame.left && x < frame.left + frame.width && y >= frame.top &&
           y < frame.top + frame.height;
}

/// @return the index of the smallest of @p frames that holds @p place, if any.
std::optional<std::size_t> frame_of(const Rect& place, const std::vector<Rect>& frames) {
    std::optional<std::size_t> best;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        if (!holds(frames[f], place))
            continue;
        // The area is multiplied in long rather than int. The strict comparison keeps the earlier
        // of two frames of equal area.
        const long area = static_cast<long>(frames[f].width) * frames[f].height;
        if (!best || area < static_cast<long>(frames[*best].width) * frames[*best].height)
            best = f;
    }
    return best;
}

/// Sorts @p items (each with its rect) into rows, then left to right.
template <typename Item>
void sort_by_rows(std::vector<Item>& items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.rect.top < b.rect.top; });
    std::size_t row = 0;
    while (row < items.size()) {
        std::size_t end = row + 1;
        // Each item is compared with the row's first item, not its neighbour: tops 0, 8 and 15
        // give rows {0, 8} and {15}, since 15 - 0 exceeds kRowSlack.
        while (end < items.size() && items[end].rect.top - items[row].rect.top <= kRowSlack)
            ++end;
        std::stable_sort(items.begin() + static_cast<std::ptrdiff_t>(row),
                         items.begin() + static_cast<std::ptrdiff_t>(end),
                         [](const Item& a, const Item& b) { return a.rect.left < b.rect.left; });
        row = end;
    }
}

// A unit is either a frame, with rect the frame's rect and frame its index, or one free place,
// with frame empty and place its index.
struct Unit {
    Rect rect;
    std::optional<std::size_t> frame;  ///< a frame's places, or
    std::size_t place = 0;             ///< one place outside every frame
};

// Keeps a place's rect together with its index in places, so sorting by rect still yields indices.
struct Placed {
    Rect rect;
    std::size_t index = 0;
};

}  // namespace

std::vector<std::size_t> reading_order(const std::vector<Rect>& places,
                                       const std::vector<Rect>& frames) {
    // in remembers each place's frame for the second pass. used makes a frame yield one unit
    // however many places it holds; frames holding none yield no unit.
    std::vector<std::optional<std::size_t>> in(places.size());
    std::vector<bool> used(frames.size(), false);
    std::vector<Unit> units;
    for (std::size_t i = 0; i < places.size(); ++i) {
        in[i] = frame_of(places[i], frames);
        if (!in[i]) {
            units.push_back(Unit{places[i], std::nullopt, i});
        } else if (!used[*in[i]]) {
            used[*in[i]] = true;
            units.push_back(Unit{frames[*in[i]], in[i], 0});
        }
    }
    sort_by_rows(units);

    std::vector<std::size_t> order;
    order.reserve(places.size());
    for (const Unit& u : units) {
        if (!u.frame) {
            order.push_back(u.place);
            continue;
        }
        std::vector<Placed> inside;
        // Scans all places for each frame unit; comparing the optionals matches only places of
        // this frame, never free ones.
        for (std::size_t i = 0; i < places.size(); ++i) {
            if (in[i] == u.frame)
                inside.push_back(Placed{places[i], i});
        }
        sort_by_rows(inside);
        for (const Placed& p : inside)
            order.push_back(p.index);
    }
    return order;
}

}  // namespace veld::rte
