// Bench files are outside input: whatever they hold, the parser refuses or accepts them and
// never crashes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sim/bench_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    veld::sim::BenchDescription description;
    const veld::sim::LoadResult result = veld::sim::parse_bench_text(text, description);
    // A refusal always says why.
    if (!result.ok && result.errors.empty())
        __builtin_trap();
    return 0;
}
