#pragma once
// FTDI's D2XX driver library, loaded once at run time. A PC without FTDI's driver has no
// ftd2xx.dll: that is the user's missing driver, said in words, not a crash.

#include <string>

#include "platform/d2xx/windows/ftd2xx_abi.h"

namespace veld::d2xx::windows {

/// The library's name, looked for beside the executable and in the system's folder (never in
/// the working directory, where anyone who can write there could plant one).
inline constexpr wchar_t kLibraryName[] = L"ftd2xx.dll";

/// @return the library's entries, loading it on first use; null when it cannot be used.
const abi::Entries* library();
/// @return why the library cannot be used, for the user ("" while it can, or before the first
/// try).
const std::string& library_problem();
/// Tests: forgets the library, so that the next use loads it again from @p name.
void reload_library_for_tests(const wchar_t* name);

}  // namespace veld::d2xx::windows
