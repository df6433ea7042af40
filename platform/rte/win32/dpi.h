#pragma once
// DPI and fonts of the Win32 view, kept in one place. The resource gives every place and size
// in pixels of a 96-DPI screen, and its texts were laid out for an 11-pixel dialog font; each
// panel window scales both by its own DPI (per-monitor awareness: a window moved to a monitor
// of another scale gets WM_DPICHANGED and lays itself out again).

#include <windows.h>

#include <map>
#include <string>

namespace veld::rte::win32 {

/// The DPI the resource's pixels are given in.
inline constexpr int kBaseDpi = 96;
/// Pixel height of the resource's fonts at kBaseDpi.
inline constexpr int kResourceFontPixels = 11;
/// Smallest pixel height (at kBaseDpi) a text is shrunk to so that it fits its room.
inline constexpr int kSmallestFontPixels = 7;

/// Room a text keeps beyond its measured width (pixels at kBaseDpi): a last glyph may reach
/// a pixel or two past its advance (Wine draws the "o" of "Auto" one pixel past the extent
/// GetTextExtentPoint32 gives).
inline constexpr int kTextSlack = 3;

/// @return @p pixels at kBaseDpi scaled to @p dpi, rounded to the nearest pixel.
int scale(int pixels, int dpi);
/// @return @p r (resource pixels) scaled to @p dpi: edges scaled, so that neighbours stay
/// neighbours.
RECT scale(const RECT& r, int dpi);
/// @return the rectangle of @p left, @p top, @p width, @p height.
RECT rect_of(int left, int top, int width, int height);

/// Makes the windows this thread creates from now on aware of each monitor's DPI (version 2
/// where the system has it). The program's manifest asks for the same for the whole process.
void make_thread_dpi_aware();
/// @return the DPI of @p window (kBaseDpi when the system does not say).
int window_dpi(HWND window);

/// @return the window rectangle whose client area is @p client, at @p dpi.
RECT window_rect_for_client(const RECT& client, DWORD style, DWORD ex_style, bool menu, int dpi);
/// @return @p want moved the least so that it lies inside @p area (its top-left corner wins
/// where it is larger than the area).
RECT keep_inside(const RECT& want, const RECT& area);

/// The fonts of one window at its DPI, made on first use and released with the cache.
class FontCache {
  public:
    FontCache() = default;
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    /// @return the font a resource names ("NIEditor" is fixed-pitch, anything else the dialog
    /// font) at @p pixels character height (device pixels). Never null: the stock GUI font
    /// stands in if no font can be made.
    HFONT get(const std::string& name, int pixels);
    /// Releases every font (their windows must have been given others first).
    void clear();

  private:
    std::map<std::pair<bool, int>, HFONT> fonts_;
};

/// @return whether a resource's font name asks for the fixed-pitch font.
bool is_fixed_font(const std::string& name);

}  // namespace veld::rte::win32
