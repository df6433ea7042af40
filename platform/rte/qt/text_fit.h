#pragma once
// Where a text message may grow. The resource places texts for the dialog font it was drawn
// with; a desktop font that runs wider must not push a text across the frame it sits in, over
// another control or past the panel's edge. A text grows right and down into free room, then
// wraps, then takes a smaller font, down to the smallest size still legible.

#include <QFont>
#include <QRect>
#include <QString>
#include <vector>

namespace veld::rte {

/// Smallest pixel size a text is shrunk to.
inline constexpr int kSmallestTextPixels = 7;
/// Width of a decoration frame's drawn edge, kept free inside it.
inline constexpr int kFrameEdge = 2;

/// @return the room a text placed at @p place may fill: up to the inner edge of the innermost
/// @p frames around its corner, the nearest of @p others to its right and below, and the edge
/// of @p area. Never smaller than @p place; controls that @p place itself overlaps are ignored
/// (the resource put them together).
QRect text_room(const QRect& place, const QRect& area, const std::vector<QRect>& frames,
                const std::vector<QRect>& others);

struct TextFit {
    QRect rect;  ///< the label's geometry
    QFont font;  ///< its font, perhaps smaller than the one asked for
    bool wrap = false;
    bool fits = true;  ///< false when even the smallest font overflows the room
};

/// Fits @p text, placed at @p place (a zero width or height: as large as the text), into
/// @p room: first in @p font, then wrapped, then in smaller sizes.
TextFit fit_text(const QString& text, const QFont& font, const QRect& place, const QRect& room);

/// @return the size @p text needs in @p font; @p width bounds it when @p wrap.
QSize text_size(const QString& text, const QFont& font, bool wrap, int width);

}  // namespace veld::rte
