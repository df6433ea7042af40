/*
 * Converts between UTF-8 and UTF-16 with the Win32 code-page calls, each in two passes: the first
 * asks for the output size, the second fills a buffer of exactly that size; system_message narrows
 * the system's error text the same way.
 */
#include "platform/files/wide_text.h"

#include <windows.h>

#include <algorithm>

namespace veld::files {

std::wstring widen(std::string_view utf8) {
    // Input beyond kMaxWideText is cut, which also keeps the count within int.
    const int in = static_cast<int>(std::min(utf8.size(), kMaxWideText));
    if (in == 0)
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), in, nullptr, 0);
    // A size of 0 means the call failed, so the result is empty.
    if (n <= 0)
        return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    const int done = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), in, out.data(), n);
    // A failed second call leaves the string empty.
    out.resize(static_cast<std::size_t>(std::max(done, 0)));
    return out;
}

std::string narrow(std::wstring_view utf16) {
    const int in = static_cast<int>(std::min(utf16.size(), kMaxWideText));
    if (in == 0)
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), in, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    const int done =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), in, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(std::max(done, 0)));
    return out;
}

std::string system_message(unsigned long code) {
    wchar_t text[512];
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                       MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, 512, nullptr);
    // n is 0 when FormatMessageW fails, so words is empty and the "error <code>" fallback below
    // applies.
    std::wstring_view words(text, n);
    // Trailing CR, LF and spaces go: "Access is denied.\r\n" becomes "Access is denied.".
    while (!words.empty() &&
           (words.back() == L'\n' || words.back() == L'\r' || words.back() == L' '))
        words.remove_suffix(1);
    if (words.empty())
        return "error " + std::to_string(code);
    return narrow(words);
}

}  // namespace veld::files
