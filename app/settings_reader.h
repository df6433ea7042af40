#pragma once
// Reading of the settings file's tokens. The file is "VELD_5170-EV_ConfigData V1.0.0" then
// "DATA_SELECT <n>", but the reader does not depend on lines: it takes the first four
// whitespace-separated tokens (header name, version token, key, value) and ignores the rest.

#include <string_view>

namespace settings {

/// Tokens longer than this never match, the value included: the reader keeps at most this
/// many characters of a token.
inline constexpr int kMaxTokenLength = 79;

inline constexpr const char* kHeaderName = "VELD_5170-EV_ConfigData";
inline constexpr const char* kVersionToken = "V1.0.0";
inline constexpr const char* kDataSelectKey = "DATA_SELECT";

/// What the four tokens of a settings stream say.
struct ParsedSettings {
    bool headerMatches = false;    ///< first token is the header name, in any case
    bool versionObsolete = false;  ///< header matched and the version is unusable or too old
    bool haveDataSelect = false;   ///< third token is the key and the fourth, not over-long,
                                   ///< starts a number
    int dataSelect = 0;            ///< the number, when haveDataSelect
};

/// Reads the four tokens from the file's text @p text.
ParsedSettings parse_settings(std::string_view text);

/// @return true when @p token reads as V<major>.<minor>.<patch> whose combination
/// (major << 8 | minor << 4 | patch) is at least that of V1.0.0.
bool version_is_current(const char* token);

/// Reads a leading decimal int as "%d" would (optional sign, digits up to the first other
/// character). @return false when no digit starts the text or the number does not fit an int.
bool leading_int(const char* text, int* value);

}  // namespace settings
