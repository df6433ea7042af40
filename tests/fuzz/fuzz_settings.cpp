// The settings file is outside input: whatever it holds, the reader stays in its buffers.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/settings_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<char> copy(data, data + size);
    copy.push_back('\0');
    const settings::ParsedSettings parsed =
        settings::parse_settings(std::string_view(copy.data(), size));
    // The version is only judged after a matching header name.
    if (parsed.versionObsolete && !parsed.headerMatches)
        __builtin_trap();
    static_cast<void>(settings::version_is_current(copy.data()));
    return 0;
}
