// Breaking the LED's reason into lines that read at a glance.

#include "ui/core/text_wrap.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// As one row traces, for "aa bb cc dd ee" at width 8, "aa bb cc" fills exactly 8 characters, so
// the space after it becomes the break.
TEST(TextWrap, BreaksAtTheLastSpaceThatKeepsTheLineWithinTheWidth) {
    struct Row {
        const char* name;
        const char* text;
        std::size_t width;
        const char* expected;
    };
    const Row rows[] = {
        {"short enough", "one two", 10, "one two"},
        {"exactly the width", "aaaa bbbbb", 10, "aaaa bbbbb"},
        {"one past the width", "aaaa bbbbbb", 10, "aaaa\nbbbbbb"},
        {"as late as it can", "aa bb cc dd ee", 8, "aa bb cc\ndd ee"},
        {"a space right at the width", "aaaaaaaaaa bb", 10, "aaaaaaaaaa\nbb"},
        {"a word longer than the width keeps a line", "a bbbbbbbbbbbb c", 5, "a\nbbbbbbbbbbbb\nc"},
        {"breaks already there start a line", "aaaa\nbbbb cccc", 9, "aaaa\nbbbb cccc"},
        {"every line counts from its own start", "aaaa\nbbbb cccc dddd", 9,
         "aaaa\nbbbb cccc\ndddd"},
        {"nothing to break", "", 5, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string text = row.text;
        // The text is wrapped in place, and every expected string has the input's length, with a
        // newline where a space stood.
        wrap_at_spaces(text.data(), row.width);
        EXPECT_EQ(text, row.expected);
    }
}

}  // namespace
