#pragma once
// Showing a command-line argument in a message: the programs' option readers refuse what they
// do not know by quoting it back to the user.

#include <string>
#include <string_view>

namespace veld::rte {

/// @return @p argument in single quotes, cut to a screenful (with "..." where it was cut): an
/// argument is outside input.
inline std::string quoted_argument(std::string_view argument) {
    constexpr std::size_t kShown = 80;
    std::string out = "'";
    out.append(argument.substr(0, kShown));
    if (argument.size() > kShown)
        out.append("...");
    out.append("'");
    return out;
}

}  // namespace veld::rte
