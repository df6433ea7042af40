// TOML from outside is measured before toml++ builds it: what nests too deep for its
// recursive tree is refused as a parse error, and nothing else is.
#include "platform/toml/bounded_parse.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace {

using veld::toml_input::find_too_deep;

/// "a.a.a...": a dotted key of @p parts parts.
std::string dotted(std::size_t parts) {
    std::string key = "a";
    for (std::size_t i = 1; i < parts; ++i)
        key += ".a";
    return key;
}

TEST(TooDeep, CountsTablesKeysArraysAndInlineTablesTogetherAndNothingInStringsOrComments) {
    // Small limit, so that each row shows its boundary.
    constexpr std::size_t kLimit = 4;
    using Where = std::optional<std::pair<std::size_t, std::size_t>>;  // line, column
    struct Case {
        const char* what;
        std::string text;
        Where refused;
    };
    const Case cases[] = {
        {"dotted key at the limit", "a.b.c.d = 1", std::nullopt},
        {"dotted key past it", "x = 1\na.b.c.d.e = 1", Where{{2, 1}}},
        {"quoted and spaced parts", R"(a . "b.c" . 'd.e' . f = 1)", std::nullopt},
        {"one quoted part more", R"(a . "b.c" . 'd.e' . f.g = 1)", Where{{1, 1}}},
        {"dots in strings and comments", "x = \"a.b.c.d.e\" # a.b.c.d.e = [[[[[\n", std::nullopt},
        {"escaped quote keeps the string open", R"(s = "a\"[[[[[" )", std::nullopt},
        {"key under a header", "[a]\nb.c = 1", std::nullopt},
        {"key under a header past it", "[a]\nb.c.d = 1", Where{{2, 1}}},
        {"header parts count two", "[[a.b.c]]", Where{{1, 1}}},
        {"nested arrays", "x = [[[1]]]", std::nullopt},
        {"nested arrays past it", "x = [[[[1]]]]", Where{{1, 8}}},
        {"nested inline tables", "x = {a = {b = {c = 1}}}", std::nullopt},
        {"inline tables with dotted keys", "x = [{a.b = 1}, {c.d.e = 1}]", Where{{1, 18}}},
        {"array over lines with a comment", "x = [\n  1, # [[[[\n  [[[4]]]\n]", Where{{3, 5}}},
        {"multi-line strings hide brackets and keep lines",
         "s = '''\n[a.b.c.d.e]\n'''\nt = \"\"\"\\\n[[[[\"\"\"\"\na.b.c.d.e = 1", Where{{6, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = find_too_deep(c.text, kLimit);
        ASSERT_EQ(found.has_value(), c.refused.has_value());
        if (found) {
            EXPECT_EQ(found->line, c.refused->first);
            EXPECT_EQ(found->column, c.refused->second);
        }
    }
}

TEST(BoundedParse, RefusesWhatNestsTooDeepAsTheParserRefusesBrokenText) {
    // 32000 parts, 64 KB: enough to exhaust the stack inside toml++ unmeasured.
    for (const std::string& deep : {dotted(32000) + " = 1\n", "[" + dotted(32000) + "]\n"}) {
        try {
            static_cast<void>(veld::toml_input::parse("# a bench\n\n" + deep, "bench.toml"));
            ADD_FAILURE() << "accepted";
        } catch (const toml::parse_error& e) {
            EXPECT_EQ(e.source().begin.line, 3u);
            ASSERT_NE(e.source().path, nullptr);
            EXPECT_EQ(*e.source().path, "bench.toml");
            EXPECT_EQ(e.description(), "keys, tables and arrays nested more than 64 levels deep");
        }
    }
    const toml::table ok = veld::toml_input::parse(dotted(veld::toml_input::kMaxNesting) + " = 1");
    EXPECT_TRUE(ok.contains("a"));
    EXPECT_THROW(static_cast<void>(veld::toml_input::parse("a = ")), toml::parse_error);
}

}  // namespace
