#include "platform/toml/bounded_parse.h"

#include <memory>
#include <string>
#include <vector>

namespace veld::toml_input {
namespace {

/// Bytes a bare key may hold. Bytes above 0x7F count too: a parser that takes Unicode keys
/// then nests no deeper than measured.
bool is_key_byte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '-' || u >= 0x80;
}

/// One pass over the text, in the parser's terms (keys, headers, values, strings, comments)
/// but without building anything: only how deep each key and value lands is kept. Nothing in
/// it recurses, whatever the text.
class Measure {
  public:
    Measure(std::string_view text, std::size_t limit) : text_(text), limit_(limit) {}

    std::optional<TooDeep> run() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else if (c == '\n') {
                next_line();
                // A line ends a key-value pair, except inside an array spread over lines.
                if (open_.empty())
                    expectKey_ = true;
            } else if (c == '#') {
                while (pos_ < text_.size() && text_[pos_] != '\n')
                    ++pos_;
            } else if (expectKey_ ? !key_position(c) : !value_position(c)) {
                return TooDeep{line_, tooDeepAt_ - lineStart_ + 1};
            }
        }
        return std::nullopt;
    }

  private:
    /// What an open array or inline table holds.
    struct Open {
        char kind;          ///< '[' or '{'
        std::size_t depth;  ///< '[': the depth of its elements; '{': its own depth
    };

    /// @return false when the key or header at the current position nests too deep.
    bool key_position(char c) {
        if (open_.empty() && c == '[')
            return header();
        if (c == '}') {  // an empty inline table, or a comma before its end
            close('{');
            return true;
        }
        const std::size_t start = pos_;
        const std::size_t parts = key();
        if (parts == 0) {
            ++pos_;  // not a key: the parser will say what is wrong here
            return true;
        }
        valueDepth_ = (open_.empty() ? header_ : open_.back().depth) + parts;
        if (valueDepth_ > limit_)
            return too_deep(start);
        skip_blanks();
        if (pos_ < text_.size() && text_[pos_] == '=')
            ++pos_;
        expectKey_ = false;
        return true;
    }

    /// @return false when an array or inline table opened here nests too deep.
    bool value_position(char c) {
        switch (c) {
            case '{':
                if (valueDepth_ > limit_)
                    return too_deep(pos_);
                open_.push_back({'{', valueDepth_});
                expectKey_ = true;
                ++pos_;
                return true;
            case '[':
                if (valueDepth_ + 1 > limit_)
                    return too_deep(pos_);
                ++valueDepth_;
                open_.push_back({'[', valueDepth_});
                ++pos_;
                return true;
            case ']':
                close('[');
                return true;
            case '}':
                close('{');
                return true;
            case ',':
                ++pos_;
                if (!open_.empty() && open_.back().kind == '{')
                    expectKey_ = true;
                else if (!open_.empty())
                    valueDepth_ = open_.back().depth;
                return true;
            case '"':
            case '\'':
                string();
                return true;
            default:  // numbers, dates, booleans: no nesting in them
                ++pos_;
                return true;
        }
    }

    /// A [table] or [[array of tables]] header. Each part may name an array of tables, whose
    /// element is a table again: two levels.
    bool header() {
        const std::size_t start = pos_;
        ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '[')
            ++pos_;
        header_ = 2 * key();
        if (header_ > limit_)
            return too_deep(start);
        while (pos_ < text_.size() &&
               (text_[pos_] == ']' || text_[pos_] == ' ' || text_[pos_] == '\t'))
            ++pos_;
        return true;
    }

    /// Reads a key, dotted or not, bare or quoted. @return its number of parts (0: no key).
    std::size_t key() {
        std::size_t parts = 0;
        for (;;) {
            skip_blanks();
            if (pos_ >= text_.size())
                break;
            const char c = text_[pos_];
            if (is_key_byte(c)) {
                while (pos_ < text_.size() && is_key_byte(text_[pos_]))
                    ++pos_;
            } else if (c == '"' || c == '\'') {
                string();
            } else {
                break;
            }
            ++parts;
            skip_blanks();
            if (pos_ >= text_.size() || text_[pos_] != '.')
                break;
            ++pos_;
        }
        return parts;
    }

    /// Skips a string of any of the four kinds; a single-line one also ends at its line's end.
    void string() {
        const char quote = text_[pos_];
        const std::string triple(3, quote);
        const bool multiLine = text_.substr(pos_, 3) == triple;
        pos_ += multiLine ? 3 : 1;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\\' && quote == '"') {
                ++pos_;
                // A line-ending backslash: the line end is still counted.
                if (pos_ < text_.size() && text_[pos_] != '\n')
                    ++pos_;
            } else if (c == '\n') {
                if (!multiLine)
                    return;
                next_line();
            } else if (multiLine ? text_.substr(pos_, 3) == triple : c == quote) {
                pos_ += multiLine ? 3 : 1;
                return;
            } else {
                ++pos_;
            }
        }
    }

    void close(char kind) {
        ++pos_;
        if (!open_.empty() && open_.back().kind == kind)
            open_.pop_back();
        expectKey_ = false;
    }

    void skip_blanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t'))
            ++pos_;
    }

    void next_line() {
        ++pos_;
        ++line_;
        lineStart_ = pos_;
    }

    bool too_deep(std::size_t at) {
        tooDeepAt_ = at;
        return false;
    }

    std::string_view text_;
    std::size_t limit_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    std::size_t lineStart_ = 0;
    std::size_t tooDeepAt_ = 0;
    bool expectKey_ = true;       ///< a key (or a header) comes next, not a value
    std::size_t header_ = 0;      ///< the depth of the table the last header opened
    std::size_t valueDepth_ = 0;  ///< the depth of the value that comes next
    std::vector<Open> open_;      ///< the arrays and inline tables open here, outermost first
};

}  // namespace

std::optional<TooDeep> find_too_deep(std::string_view text, std::size_t limit) {
    return Measure(text, limit).run();
}

toml::table parse(std::string_view text, std::string_view source) {
    if (const std::optional<TooDeep> deep = find_too_deep(text)) {
        const toml::source_position where{static_cast<toml::source_index>(deep->line),
                                          static_cast<toml::source_index>(deep->column)};
        const std::string reason = "keys, tables and arrays nested more than " +
                                   std::to_string(kMaxNesting) + " levels deep";
        // The error keeps its own copy of the text.
        throw toml::parse_error(
            reason.c_str(), where,
            source.empty() ? nullptr : std::make_shared<const std::string>(source));
    }
    return toml::parse(text, source);
}

}  // namespace veld::toml_input
