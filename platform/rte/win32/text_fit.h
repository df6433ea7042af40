#pragma once
// Where a text message may grow. The resource places texts for the dialog font it was drawn
// with; a font that runs wider here must not push a text across the frame it sits in, over
// another control or past the panel's edge. A text grows right and down into free room, then
// wraps, then takes a smaller font, down to the smallest size still legible. Pure geometry
// (device pixels, right and bottom edges exclusive); the text is measured by the caller.

#include <windows.h>

#include <functional>
#include <vector>

namespace veld::rte::win32 {

/// @return the room a text placed at @p place may fill: up to the inner edge (@p frame_edge
/// in) of the innermost @p frames around its corner, the nearest of @p others to its right and
/// below, and the edge of @p area. Never smaller than @p place; controls that @p place itself
/// overlaps are ignored (the resource put them together).
RECT text_room(const RECT& place, const RECT& area, const std::vector<RECT>& frames,
               const std::vector<RECT>& others, int frame_edge);

struct TextFit {
    RECT rect{};     ///< the text's window
    int pixels = 0;  ///< its font's character height
    bool wrap = false;
    bool fits = true;  ///< false when even the smallest font overflows the room
};

/// @return the size the text needs in a font of @p pixels height, wrapped at @p width when
/// @p wrap.
using MeasureText = std::function<SIZE(int pixels, bool wrap, int width)>;

/// Fits a text placed at @p place (a zero width or height: as large as the text) into
/// @p room: first at @p largest pixels, then wrapped, then in smaller sizes down to
/// @p smallest.
TextFit fit_text(const RECT& place, const RECT& room, int largest, int smallest,
                 const MeasureText& measure);

}  // namespace veld::rte::win32
