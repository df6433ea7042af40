#pragma once
// UTF-8, the program's text, to and from UTF-16, the text of the Windows API. Every file name
// reaches the system through the wide-character calls, so a folder named in any language
// works. Text that is not valid in its encoding is carried over with replacement characters.

#ifdef _WIN32

#include <string>
#include <string_view>

namespace veld::files {

/// Longest text converted (characters); what lies beyond is dropped.
inline constexpr std::size_t kMaxWideText = 1 << 20;

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);
/// @return the system's own words for Win32 error @p code, as UTF-8 without a final newline
/// ("Access is denied."), or "error <code>" when it has none.
std::string system_message(unsigned long code);

}  // namespace veld::files

#endif
