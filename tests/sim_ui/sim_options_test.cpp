// The bench's own options are taken off the command line; everything else is refused unless
// it follows "--", so that a mistyped option never starts a bench the user did not ask for.
#include "sim/ui/sim_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the table: the arguments after the program name, and what the parse should give. When
// error is non-empty, only the error is checked and the other fields are ignored.
struct Case {
    const char* name;
    std::vector<std::string> args;  ///< after argv[0]
    std::string bench, trace, log;
    bool help;
    // Arguments expected to be handed on, without the program name. The test adds "veld5170-sim"
    // itself, because the parser's passed_on also keeps index 0.
    std::vector<std::string> passed_on;  ///< after argv[0]
    // Matched with find, so any part of the message will do. For example, "unknown option" matches
    // "unknown option '--bogus'".
    std::string error;                   ///< a part of the expected error; empty: accepted
};

// GoogleTest calls this to print a failing parameter, so a failure shows the row's name rather
// than a dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class SimOptionsTable : public testing::TestWithParam<Case> {};

TEST_P(SimOptionsTable, ParsesAsExpected) {
    const Case& c = GetParam();
    // The pointers point into c.args' strings. They stay valid because GetParam's row outlives the
    // whole test body.
    std::vector<const char*> argv{"veld5170-sim"};
    for (const std::string& a : c.args)
        argv.push_back(a.c_str());
    const veld::sim::ParsedSimCommandLine r =
        veld::sim::parse_sim_options(static_cast<int>(argv.size()), argv.data());
    // For a refused command line, the options returned next to the error are not compared. Only
    // the message must contain the expected part.
    if (!c.error.empty()) {
        EXPECT_NE(r.error.find(c.error), std::string::npos) << "error was: " << r.error;
        return;
    }
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.options.bench_file, c.bench);
    EXPECT_EQ(r.options.trace_file, c.trace);
    EXPECT_EQ(r.options.log_file, c.log);
    EXPECT_EQ(r.options.help, c.help);
    std::vector<std::string> passed;
    // passed_on holds indices into argv, not strings. argv.at turns each into text and throws on
    // an index out of range, which fails the test.
    for (int i : r.passed_on)
        passed.emplace_back(argv.at(static_cast<std::size_t>(i)));
    // For "double_dash_passes_rest", argv is [prog, --log, l, --, -platform, offscreen, --bench].
    // The expected indices are 0, 4, 5, 6, which give the program name followed by everything
    // after "--", including the late "--bench".
    std::vector<std::string> expected{"veld5170-sim"};
    expected.insert(expected.end(), c.passed_on.begin(), c.passed_on.end());
    EXPECT_EQ(passed, expected);
}

// One character past the limit. With "longest_name", which uses exactly kMaxOptionPathLength, the
// two rows pin the boundary from both sides.
const std::string kLong(veld::sim::kMaxOptionPathLength + 1, 'x');

// Each row becomes a test named by its name field through the lambda at the end. GoogleTest
// therefore needs every name to be unique and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, SimOptionsTable,
    testing::Values(
        // Accepted.
        Case{"nothing", {}, "", "", "", false, {}, ""},
        Case{"bench", {"--bench", "a.toml"}, "a.toml", "", "", false, {}, ""},
        Case{"all_three",
             {"--log", "l.jsonl", "--bench", "b.toml", "--trace", "t.vcd"},
             "b.toml",
             "t.vcd",
             "l.jsonl",
             false,
             {},
             ""},
        Case{"equals_form", {"--trace=t.vcd", "--log=-odd"}, "", "t.vcd", "-odd", false, {}, ""},
        Case{"value_with_equals", {"--bench", "a=b.toml"}, "a=b.toml", "", "", false, {}, ""},
        Case{"double_dash_passes_rest",
             {"--log", "l", "--", "-platform", "offscreen", "--bench"},
             "",
             "",
             "l",
             false,
             {"-platform", "offscreen", "--bench"},
             ""},
        Case{"help_long", {"--help"}, "", "", "", true, {}, ""},
        Case{"help_short_stops_parsing", {"-h", "--bogus"}, "", "", "", true, {}, ""},
        Case{"longest_name",
             {"--bench", std::string(veld::sim::kMaxOptionPathLength, 'x')},
             std::string(veld::sim::kMaxOptionPathLength, 'x'),
             "",
             "",
             false,
             {},
             ""},
        // Refused.
        Case{"unknown_long",
             {"--benchfile", "a"},
             "",
             "",
             "",
             false,
             {},
             "unknown option '--benchfile'"},
        Case{"unknown_single_dash",
             {"-platform", "xcb"},
             "",
             "",
             "",
             false,
             {},
             "unknown option '-platform'"},
        Case{"error_before_help", {"--bogus", "--help"}, "", "", "", false, {}, "unknown option"},
        Case{"positional",
             {"bench.toml"},
             "",
             "",
             "",
             false,
             {},
             "unexpected argument 'bench.toml'"},
        Case{"missing_value_at_end",
             {"--trace"},
             "",
             "",
             "",
             false,
             {},
             "--trace needs a file name"},
        Case{"empty_equals", {"--log="}, "", "", "", false, {}, "--log needs a file name"},
        Case{"empty_next", {"--bench", ""}, "", "", "", false, {}, "--bench needs a file name"},
        Case{"option_as_value",
             {"--bench", "--trace", "t.vcd"},
             "",
             "",
             "",
             false,
             {},
             "--bench needs a file name, not '--trace'"},
        Case{"twice",
             {"--bench", "a", "--bench=b"},
             "",
             "",
             "",
             false,
             {},
             "--bench is given twice"},
        Case{"same_file",
             {"--trace", "x", "--log", "x"},
             "",
             "",
             "",
             false,
             {},
             "--trace and --log name the same file"},
        Case{"too_long", {"--log", kLong}, "", "", "", false, {}, "too long"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The answers and the own folder, which take no value.
TEST(SimOptions, VersionAndOwnFolder) {
    // Rows for the flags that take no value, checked in one loop rather than as a parameterised
    // suite.
    struct Flags {
        const char* name;
        std::vector<std::string> args;
        bool version, own_folder;
        std::string error;
    };
    // "--own-folder=x" is refused as an unknown option, because the flag accepts no "=value" form.
    // After "--" the flag is only passed on, so own_folder stays false.
    const Flags cases[] = {
        {"version", {"--version"}, true, false, ""},
        {"version_stops_reading", {"--version", "--bogus"}, true, false, ""},
        {"own_folder", {"--own-folder", "--bench", "b.toml"}, false, true, ""},
        {"own_folder_after_a_file", {"--log", "l", "--own-folder"}, false, true, ""},
        {"own_folder_twice",
         {"--own-folder", "--own-folder"},
         false,
         false,
         "--own-folder is given twice"},
        {"own_folder_takes_no_value",
         {"--own-folder=x"},
         false,
         false,
         "unknown option '--own-folder=x'"},
        {"own_folder_after_double_dash", {"--", "--own-folder"}, false, false, ""},
    };
    // The rows share one test, so SCOPED_TRACE adds the row's name to any failure raised inside
    // this iteration.
    for (const Flags& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const char*> argv{"veld5170-sim"};
        for (const std::string& a : c.args)
            argv.push_back(a.c_str());
        const veld::sim::ParsedSimCommandLine r =
            veld::sim::parse_sim_options(static_cast<int>(argv.size()), argv.data());
        // Unlike the table above, the error here must match exactly: an empty expectation means
        // the line is accepted with no message at all.
        EXPECT_EQ(r.error, c.error);
        if (!c.error.empty())
            continue;
        EXPECT_EQ(r.options.version, c.version);
        EXPECT_EQ(r.options.own_folder, c.own_folder);
    }
}

// An argc of 0 with a null argv must not be read at argv[0]. passed_on then stays empty, without
// even index 0.
TEST(SimOptions, NoArgumentsAtAllIsHandled) {
    const veld::sim::ParsedSimCommandLine r = veld::sim::parse_sim_options(0, nullptr);
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(r.passed_on.empty());
}

TEST(SimOptions, UsageNamesEveryOption) {
    const std::string usage = veld::sim::sim_usage("veld5170-sim");
    for (const char* word : {"veld5170-sim", "--bench FILE", "--trace FILE", "--log FILE",
                             "--own-folder", "--help", "--version", "Exit status"}) {
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    }
    // rfind with position 0 can only match at the start, so comparing its result with 0 tests for
    // a prefix.
    EXPECT_EQ(usage.rfind(veld::sim::sim_usage_line("veld5170-sim"), 0), 0u)
        << "the usage line first";
}

}  // namespace
