#pragma once
// Parsing TOML from outside (the resource file, bench files) with its nesting bounded.
// toml++ builds and tears down its tree recursively: a dotted key or a table header of some
// tens of thousands of parts, a few dozen kilobytes of text, exhausts the stack before the
// parser sees anything wrong. The text is therefore measured first, and what nests deeper
// than a control program's files ever do is refused with a parse error of the usual form.

#include <toml++/toml.h>

#include <cstddef>
#include <optional>
#include <string_view>

namespace veld::toml_input {

/// Deepest nesting accepted: tables, dotted-key parts, arrays and inline tables together.
/// The program's own files nest five levels at most.
inline constexpr std::size_t kMaxNesting = 64;

/// Where a text first nests deeper than allowed.
struct TooDeep {
    std::size_t line = 0;    ///< 1-based
    std::size_t column = 0;  ///< 1-based, in bytes
};

/// Measures @p text's nesting without building anything. Every table header part counts two
/// levels (any of them may be an array of tables), every dotted-key part, array and inline
/// table one. A text that is not TOML is measured as far as it reads like TOML; the parser
/// refuses the rest.
/// @return where @p text first goes deeper than @p limit, or nullopt when it never does.
std::optional<TooDeep> find_too_deep(std::string_view text, std::size_t limit = kMaxNesting);

/// toml::parse, after find_too_deep has passed the text.
/// @param source the file's name, as toml::parse takes it.
/// @throw toml::parse_error for a text nested too deep, as for any other it refuses.
toml::table parse(std::string_view text, std::string_view source = {});

}  // namespace veld::toml_input
