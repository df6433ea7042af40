#include "platform/rte/win32/dpi.h"

#include <algorithm>
#include <array>

namespace veld::rte::win32 {
namespace {

/// Faces with the metrics of the dialog font the panels were drawn with come first, so that
/// texts fit their places; then the faces every Windows has.
constexpr std::array<const wchar_t*, 4> kDialogFaces = {L"Arial", L"Liberation Sans", L"Tahoma",
                                                        L"Segoe UI"};
constexpr std::array<const wchar_t*, 4> kFixedFaces = {L"Courier New", L"Liberation Mono",
                                                       L"Consolas", L"Lucida Console"};

int CALLBACK face_found(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;  // one match is enough
}

bool face_exists(HDC dc, const wchar_t* face) {
    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
    bool found = false;
    static_cast<void>(EnumFontFamiliesExW(dc, &lf, &face_found, reinterpret_cast<LPARAM>(&found),
                                          0));  // the result is the callback's last answer
    return found;
}

template <std::size_t N>
const wchar_t* first_face(const std::array<const wchar_t*, N>& faces) {
    HDC dc = GetDC(nullptr);
    const wchar_t* chosen = faces.back();
    if (dc != nullptr) {
        for (const wchar_t* face : faces) {
            if (face_exists(dc, face)) {
                chosen = face;
                break;
            }
        }
        static_cast<void>(ReleaseDC(nullptr, dc));  // a screen DC is always released
    }
    return chosen;
}

const wchar_t* face_for(bool fixed) {
    // Looked up once: the installed fonts do not change under a running program in a way
    // that matters to it.
    static const wchar_t* const dialog = first_face(kDialogFaces);
    static const wchar_t* const mono = first_face(kFixedFaces);
    return fixed ? mono : dialog;
}

}  // namespace

int scale(int pixels, int dpi) {
    return MulDiv(pixels, dpi, kBaseDpi);
}

RECT scale(const RECT& r, int dpi) {
    return RECT{scale(r.left, dpi), scale(r.top, dpi), scale(r.right, dpi), scale(r.bottom, dpi)};
}

RECT rect_of(int left, int top, int width, int height) {
    return RECT{left, top, left + width, top + height};
}

void make_thread_dpi_aware() {
    // Version 2 scales the non-client area and the system's dialogs (the message boxes) too;
    // a system without it takes version 1.
    if (SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) == nullptr)
        static_cast<void>(SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE));
}

int window_dpi(HWND window) {
    const UINT dpi = window != nullptr ? GetDpiForWindow(window) : 0;
    return dpi != 0 ? static_cast<int>(dpi) : static_cast<int>(GetDpiForSystem());
}

RECT window_rect_for_client(const RECT& client, DWORD style, DWORD ex_style, bool menu, int dpi) {
    RECT r = client;
    if (!AdjustWindowRectExForDpi(&r, style, menu ? TRUE : FALSE, ex_style,
                                  static_cast<UINT>(dpi))) {
        // Cannot fail for the styles used here; the client rectangle is the best guess left.
        r = client;
    }
    return r;
}

RECT keep_inside(const RECT& want, const RECT& area) {
    int dx = 0;
    int dy = 0;
    if (want.right > area.right)
        dx = area.right - want.right;
    if (want.left + dx < area.left)
        dx = area.left - want.left;
    if (want.bottom > area.bottom)
        dy = area.bottom - want.bottom;
    if (want.top + dy < area.top)
        dy = area.top - want.top;
    return RECT{want.left + dx, want.top + dy, want.right + dx, want.bottom + dy};
}

bool is_fixed_font(const std::string& name) {
    return name == "NIEditor";
}

FontCache::~FontCache() {
    clear();
}

HFONT FontCache::get(const std::string& name, int pixels) {
    const bool fixed = is_fixed_font(name);
    pixels = std::max(pixels, 1);
    const auto key = std::make_pair(fixed, pixels);
    const auto it = fonts_.find(key);
    if (it != fonts_.end())
        return it->second;
    HFONT font = CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             (fixed ? FIXED_PITCH : VARIABLE_PITCH) | FF_DONTCARE, face_for(fixed));
    if (font == nullptr)
        return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    fonts_.emplace(key, font);
    return font;
}

void FontCache::clear() {
    for (const auto& [key, font] : fonts_)
        static_cast<void>(DeleteObject(font));  // fonts no window uses any more
    fonts_.clear();
}

}  // namespace veld::rte::win32
