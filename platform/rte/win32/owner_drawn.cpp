/*
 * Paints owner-drawn static items onto a DC: a lamp as a dark-rimmed circle, an etched frame, and
 * a window's own text. Each drawer fills its area with the background first, so nothing of an
 * earlier paint shows through. Every GDI object made here is selected, used, deselected and
 * deleted before the function returns. Text is drawn with kTextFormat, the flags it is measured
 * with.
 */
#include "platform/rte/win32/owner_drawn.h"

#include <string>

#include <algorithm>

namespace veld::rte::win32 {

// Splits 0xRRGGBB into its bytes, e.g. 0x3366CC gives RGB(0x33, 0x66, 0xCC).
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
    // Diameter fits the shorter side less both rims, e.g. 20x14 with rim 1 gives 12; never below
    // 2, so a tiny area still shows a dot.
    const LONG d = std::max<LONG>(2, std::min(width, height) - 2 * rim_width);
    // Centres the circle: with the numbers above, left is area.left + (20 - 12) / 2 = +4.
    const LONG left = area.left + (width - d) / 2;
    const LONG top = area.top + (height - d) / 2;
    HPEN rim = CreatePen(PS_SOLID, std::max(rim_width, 1), RGB(0x20, 0x20, 0x20));
    HBRUSH fill = CreateSolidBrush(lamp);
    // If either object failed, the other is freed and no lamp is drawn; the background is already
    // filled.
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
    // The DC's own objects go back before ours are deleted, since ours must not stay selected.
    static_cast<void>(SelectObject(dc, old_brush));
    static_cast<void>(SelectObject(dc, old_pen));
    static_cast<void>(DeleteObject(fill));
    static_cast<void>(DeleteObject(rim));
}

void draw_frame(HDC dc, const RECT& area, HBRUSH background) {
    RECT r = area;
    static_cast<void>(FillRect(dc, &r, background));  // a paint DC and a brush of ours
    static_cast<void>(DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT));
}

void draw_text(HDC dc, HWND window, const RECT& area, HBRUSH background) {
    static_cast<void>(FillRect(dc, &area, background));
    const int length = GetWindowTextLengthW(window);
    // One extra character leaves room for the terminating null; a length of 0 or less still gives
    // a valid buffer.
    std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
    // Cut to the count actually copied, so the padding nulls are dropped.
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    const auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    // Without a font of its own, the DC's present font is used and nothing needs restoring.
    HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
    static_cast<void>(SetBkMode(dc, TRANSPARENT));
    static_cast<void>(
        SetTextColor(dc, GetSysColor(IsWindowEnabled(window) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT)));
    RECT r = area;
    static_cast<void>(DrawTextW(dc, text.c_str(), -1, &r, kTextFormat));  // height or 0
    if (old != nullptr)
        static_cast<void>(SelectObject(dc, old));
}

}  // namespace veld::rte::win32
