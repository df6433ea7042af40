// The version information Explorer shows for veld5170.exe (Properties > Details): the file
// description names the processor the program is built for.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/wide_text.h"
#include "res/version_info.h"

namespace {

/// @return the string @p name of @p exe's version information (US English, Unicode), or "".
std::string version_string(const std::wstring& exe, const wchar_t* name) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
    if (size == 0)
        return {};
    std::vector<char> block(size);
    if (!GetFileVersionInfoW(exe.c_str(), 0, size, block.data()))
        return {};
    void* value = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(block.data(), key.c_str(), &value, &length) || length == 0)
        return {};
    return veld::files::narrow(static_cast<const wchar_t*>(value));
}

std::wstring program_beside_tests() {
    wchar_t self[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, n);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + L"veld5170.exe";
}

TEST(VersionResource, FileDescriptionNamesTheProcessorBuiltFor) {
    const std::wstring exe = program_beside_tests();
    const std::string description = version_string(exe, L"FileDescription");
    EXPECT_EQ(description, kFileDescription);
    EXPECT_EQ(description,
              sizeof(void*) == 8 ? "VELD_5170-EV (Release x64)" : "VELD_5170-EV (Release x86)");
    EXPECT_EQ(version_string(exe, L"ProductName"), kProductName);
    EXPECT_EQ(version_string(exe, L"FileVersion"), kFileVersion);
}

}  // namespace
