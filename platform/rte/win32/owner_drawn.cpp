#include "platform/rte/win32/led.h"

#include <algorithm>

namespace veld::rte::win32 {

COLORREF colour_of(int rgb) {
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

void draw_led(HDC dc, const RECT& area, COLORREF lamp, COLORREF background, int rim_width) {
    // GDI calls on a paint DC with objects made here: they fail only on bad arguments.
    HBRUSH back = CreateSolidBrush(background);
    if (back != nullptr) {
        static_cast<void>(FillRect(dc, &area, back));
        static_cast<void>(DeleteObject(back));
    }
    const LONG width = area.right - area.left;
    const LONG height = area.bottom - area.top;
    const LONG d = std::max<LONG>(2, std::min(width, height) - 2 * rim_width);
    const LONG left = area.left + (width - d) / 2;
    const LONG top = area.top + (height - d) / 2;
    HPEN rim = CreatePen(PS_SOLID, std::max(rim_width, 1), RGB(0x20, 0x20, 0x20));
    HBRUSH fill = CreateSolidBrush(lamp);
    if (rim == nullptr || fill == nullptr) {
        if (rim != nullptr)
            static_cast<void>(DeleteObject(rim));
        if (fill != nullptr)
            static_cast<void>(DeleteObject(fill));
        return;
    }
    HGDIOBJ old_pen = SelectObject(dc, rim);
    HGDIOBJ old_brush = SelectObject(dc, fill);
    static_cast<void>(Ellipse(dc, left, top, left + d, top + d));
    static_cast<void>(SelectObject(dc, old_brush));
    static_cast<void>(SelectObject(dc, old_pen));
    static_cast<void>(DeleteObject(fill));
    static_cast<void>(DeleteObject(rim));
}

}  // namespace veld::rte::win32
