#pragma once
// An LED indicator: a round lamp drawn by the program (an owner-drawn static control), lit in
// its on colour or dark in its off colour, on the panel's background.

#include <windows.h>

namespace veld::rte::win32 {

/// @return the Win32 colour of a resource colour 0xRRGGBB.
COLORREF colour_of(int rgb);

/// Draws a lamp of @p lamp colour into @p dc over @p area, on @p background, its rim
/// @p rim_width pixels wide.
void draw_led(HDC dc, const RECT& area, COLORREF lamp, COLORREF background, int rim_width);

}  // namespace veld::rte::win32
