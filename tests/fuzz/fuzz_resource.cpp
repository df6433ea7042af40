// The resource file is outside input: whatever it holds, the loader refuses it or loads it,
// never crashes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rte/resource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    veld::rte::Resource resource;
    std::string error;
    const int result = veld::rte::parse_resource(text, resource, &error);
    // A refusal always says why.
    if (result < 0 && error.empty())
        __builtin_trap();
    return 0;
}
