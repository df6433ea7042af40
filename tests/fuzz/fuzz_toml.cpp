// TOML from outside, measured and parsed: whatever it holds, it is refused or parsed, never
// crashes, and what is parsed nests no deeper than the measure allowed. The depth is walked
// here without recursion, so that a measure that let too much through shows as a finding
// rather than as a crash in the walk.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/toml/bounded_parse.h"

namespace {

std::size_t depth_of(const toml::table& root) {
    std::size_t deepest = 0;
    std::vector<std::pair<const toml::node*, std::size_t>> todo{{&root, 0}};
    while (!todo.empty()) {
        const auto [node, depth] = todo.back();
        todo.pop_back();
        deepest = depth > deepest ? depth : deepest;
        if (const toml::table* t = node->as_table()) {
            for (auto&& [key, child] : *t)
                todo.emplace_back(&child, depth + 1);
        } else if (const toml::array* a = node->as_array()) {
            for (const toml::node& child : *a)
                todo.emplace_back(&child, depth + 1);
        }
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const toml::table root = veld::toml_input::parse(text, "fuzz.toml");
        if (depth_of(root) > veld::toml_input::kMaxNesting)
            __builtin_trap();
    } catch (const toml::parse_error& e) {
        // A refusal always says where and why.
        if (e.description().empty() || e.source().begin.line == 0)
            __builtin_trap();
    }
    return 0;
}
