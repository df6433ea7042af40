/*
 * Works out how much screen room a text label may take, then picks the font size and wrapping that
 * fit it there. text_room bounds the room; fit_text measures candidates with text_size, always
 * keeping the label's placed top-left corner and never going below its placed size.
 */
#include "platform/rte/qt/text_fit.h"

#include <QFontMetrics>
#include <algorithm>

namespace veld::rte {

QRect text_room(const QRect& place, const QRect& area, const std::vector<QRect>& frames,
                const std::vector<QRect>& others) {
    QRect box = area;
    for (const QRect& f : frames) {
        // Every frame whose inner rect holds the corner is intersected in, so with nested frames
        // the box ends at the innermost one's inner edge.
        const QRect inner = f.adjusted(kFrameEdge, kFrameEdge, -kFrameEdge, -kFrameEdge);
        if (inner.contains(place.topLeft()))
            box &= inner;
    }
    int right = box.right();
    int bottom = box.bottom();
    // A zero-height place still counts as one row: top 10 and height 0 give rows_end 10.
    const int rows_end = place.top() + std::max(place.height(), 1) - 1;
    for (const QRect& o : others) {
        if (o.intersects(place) || o.isEmpty())
            continue;
        if (o.left() > place.left() && o.top() <= rows_end && o.bottom() >= place.top())
            right = std::min(right, o.left() - 1);
    }
    // Runs after the right pass because it tests overlap against the already narrowed right: a
    // control below but wholly past the right neighbour does not limit bottom.
    for (const QRect& o : others) {
        if (o.intersects(place) || o.isEmpty())
            continue;
        if (o.top() > place.top() && o.left() <= right && o.right() >= place.left())
            bottom = std::min(bottom, o.top() - 1);
    }
    QRect room(place.topLeft(), QPoint(right, bottom));
    // QRect's two-corner constructor is inclusive: a place at x 10 with a neighbour at x 100 gives
    // right 99 and width 90. The max keeps room at least as large as place even when a neighbour
    // sits closer.
    room.setWidth(std::max(room.width(), place.width()));
    room.setHeight(std::max(room.height(), place.height()));
    return room;
}

QSize text_size(const QString& text, const QFont& font, bool wrap, int width) {
    const QFontMetrics fm(font);
    const int flags = Qt::AlignLeft | Qt::AlignTop | (wrap ? Qt::TextWordWrap : 0);
    // The 65536-pixel height lets wrapped text grow downwards; without TextWordWrap the text
    // breaks only at its own line breaks, so the result may be wider than width.
    return fm.boundingRect(QRect(0, 0, std::max(width, 1), 1 << 16), flags, text).size();
}

TextFit fit_text(const QString& text, const QFont& font, const QRect& place, const QRect& room) {
    TextFit fit;
    fit.font = font;
    // A font set in points reports pixelSize -1, so its line height serves as the starting size.
    const int largest = font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height();
    QSize need;
    for (int px = largest; px >= kSmallestTextPixels; --px) {
        fit.font.setPixelSize(px);
        // At each size the unwrapped text is tried before the wrapped one, so wrapping is
        // preferred to shrinking.
        for (const bool wrap : {false, true}) {
            fit.wrap = wrap;
            need = text_size(text, fit.font, wrap, room.width());
            if (need.width() <= room.width() && need.height() <= room.height()) {
                fit.rect = QRect(place.topLeft(), QSize(std::max(place.width(), need.width()),
                                                        std::max(place.height(), need.height())));
                return fit;
            }
        }
    }
    // When nothing fits, the font stays at the last size tried with wrap on. If largest is already
    // below kSmallestTextPixels the loop never runs, and font and wrap stay as given.
    fit.fits = false;
    fit.rect = room;
    return fit;
}

}  // namespace veld::rte
