#pragma once
// What the view draws itself rather than leave to a system control: LEDs (a round lamp, lit
// in its on colour or dark in its off colour), decoration frames (a frame of the system's own
// does not paint its inside), and static texts. Texts are drawn with the same call and flags
// they are measured with, so that a text placed to fit shows whole: Wine's static controls
// draw a text a few pixels wider than DrawText measures it, and cut its last character.

#include <windows.h>

namespace veld::rte::win32 {

/// @return the Win32 colour of a resource colour 0xRRGGBB.
COLORREF colour_of(int rgb);

/// Draws a lamp of @p lamp colour into @p dc over @p area, on @p background, its rim
/// @p rim_width pixels wide.
void draw_led(HDC dc, const RECT& area, COLORREF lamp, COLORREF background, int rim_width);
/// Draws an etched frame along the edge of @p area, its inside in @p background.
void draw_frame(HDC dc, const RECT& area, HBRUSH background);
/// Draws @p window's text in its font over @p area on @p background, wrapped at the area's
/// width, grey when the window is disabled.
void draw_text(HDC dc, HWND window, const RECT& area, HBRUSH background);

/// DrawText's flags for a static text, measured (add DT_CALCRECT) and drawn alike.
inline constexpr UINT kTextFormat = DT_LEFT | DT_NOPREFIX | DT_EXPANDTABS | DT_WORDBREAK;

}  // namespace veld::rte::win32
