#include "app/settings_reader.h"

#include <cctype>
#include <climits>
#include <cstdint>

#include "platform/rte/rte.h"

namespace settings {
namespace {

struct Token {
    char text[kMaxTokenLength + 1] = {};
    bool present = false;  ///< a token was there (not end of file)
    bool tooLong = false;  ///< longer than kMaxTokenLength: kept cut, and never matches
};

bool is_separator(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Consumes one whole token, however long, so that the tokens after it stay where they are.
Token next_token(std::string_view& rest) {
    Token token;
    std::size_t i = 0;
    while (i < rest.size() && is_separator(static_cast<unsigned char>(rest[i])))
        ++i;
    int length = 0;
    while (i < rest.size() && !is_separator(static_cast<unsigned char>(rest[i]))) {
        token.present = true;
        if (length < kMaxTokenLength) {
            token.text[length++] = rest[i];
        } else {
            token.tooLong = true;
        }
        ++i;
    }
    token.text[length] = '\0';
    rest.remove_prefix(i);
    return token;
}

bool token_is(const Token& token, const char* name) {
    return token.present && !token.tooLong && StrICmp(token.text, name) == 0;
}

// "%d" of a number: digits after an optional sign; -1 when none.
bool parse_int_part(const char*& p, std::int64_t* out) {
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    if (std::isdigit(static_cast<unsigned char>(*p)) == 0)
        return false;
    std::int64_t value = 0;
    while (std::isdigit(static_cast<unsigned char>(*p)) != 0) {
        value = value * 10 + (*p - '0');
        if (value > static_cast<std::int64_t>(INT_MAX) + 1)
            return false;
        ++p;
    }
    value = negative ? -value : value;
    if (value > INT_MAX || value < INT_MIN)
        return false;
    *out = value;
    return true;
}

}  // namespace

bool leading_int(const char* text, int* value) {
    std::int64_t parsed = 0;
    const char* p = text;
    if (!parse_int_part(p, &parsed))
        return false;
    *value = static_cast<int>(parsed);
    return true;
}

bool version_is_current(const char* token) {
    const char* p = token;
    if (*p++ != 'V')
        return false;
    std::int64_t part[3] = {};
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && *p++ != '.')
            return false;
        if (!parse_int_part(p, &part[i]))
            return false;
    }
    const std::int64_t combined = (part[0] << 8) | (part[1] << 4) | part[2];
    return combined >= 0x100;
}

ParsedSettings parse_settings(std::string_view text) {
    ParsedSettings result;
    std::string_view rest = text;
    const Token header = next_token(rest);
    const Token version = next_token(rest);
    if (token_is(header, kHeaderName)) {
        result.headerMatches = true;
        result.versionObsolete =
            version.tooLong || !version.present || !version_is_current(version.text);
    }
    const Token key = next_token(rest);
    const Token value = next_token(rest);
    // A value cut to the buffer would be a different number: 79 zeros and a 1 are not 0.
    if (token_is(key, kDataSelectKey) && value.present && !value.tooLong) {
        result.haveDataSelect = leading_int(value.text, &result.dataSelect);
    }
    return result;
}

}  // namespace settings
