// The program's own command line: --help and --version answer, "--" hands the rest to the
// run-time, and anything else is refused before the program starts.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "res/version.h"

namespace {

// One table row: the arguments after argv[0], the expected command, the arguments expected to be
// passed on after argv[0], and the exact error. When error is non-empty, only the error is
// compared, so command and passed_on in refused rows are never checked.
struct Case {
    const char* name;
    std::vector<std::string> args;  ///< after argv[0]
    ProgramCommand command;
    std::vector<std::string> passed_on;  ///< after argv[0]
    std::string error;                   ///< the whole expected error; empty: accepted
};

// Lets gtest name a failing parameter by its row name instead of printing the whole struct with
// its vectors.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class ProgramCommandLineTable : public testing::TestWithParam<Case> {};

TEST_P(ProgramCommandLineTable, ParsesAsExpected) {
    const Case& c = GetParam();
    // Every row gets the same argv[0]. The pointers point into the row's own strings, which
    // outlive the parse.
    std::vector<const char*> argv{"veld5170"};
    for (const std::string& a : c.args)
        argv.push_back(a.c_str());
    const ProgramCommandLine r =
        parse_program_command_line(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(r.error, c.error);
    if (!c.error.empty())
        return;
    EXPECT_EQ(r.command, c.command);
    std::vector<std::string> passed;
    // passed_on holds indices into argv, not strings, so they are mapped back here. For
    // double_dash_passes_rest, argv indices 1 to 4 hold "--", "-platform", "offscreen", "--help".
    // The expected indices are {0,2,3,4}: argv[0] is always kept and the "--" itself is dropped.
    for (int i : r.passed_on)
        passed.emplace_back(argv.at(static_cast<std::size_t>(i)));
    std::vector<std::string> expected{"veld5170"};
    expected.insert(expected.end(), c.passed_on.begin(), c.passed_on.end());
    EXPECT_EQ(passed, expected);
}

// The cut row expects the quoted argument to be its first 80 characters ("--" plus 78 x's)
// followed by "...".
const std::string kLong(200, 'x');
constexpr ProgramCommand kRun = ProgramCommand::Run;
constexpr ProgramCommand kHelp = ProgramCommand::Help;
constexpr ProgramCommand kVersion = ProgramCommand::Version;

// Arguments are read in order. The first --help or --version answers and ends reading, and the
// first refused argument ends parsing too, even if --help follows it.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ProgramCommandLineTable,
    testing::Values(
        // Accepted.
        Case{"nothing", {}, kRun, {}, ""}, Case{"help_long", {"--help"}, kHelp, {}, ""},
        Case{"help_short", {"-h"}, kHelp, {}, ""}, Case{"version", {"--version"}, kVersion, {}, ""},
        Case{"first_answer_wins", {"--version", "--help"}, kVersion, {}, ""},
        Case{"answer_stops_reading", {"--help", "--bogus"}, kHelp, {}, ""},
        Case{"double_dash_passes_rest",
             {"--", "-platform", "offscreen", "--help"},
             kRun,
             {"-platform", "offscreen", "--help"},
             ""},
        Case{"double_dash_alone", {"--"}, kRun, {}, ""},
        // Refused, whatever follows.
        Case{"unknown_long", {"--bogus"}, kRun, {}, "unknown option '--bogus'"},
        Case{"unknown_before_help", {"--bogus", "--help"}, kRun, {}, "unknown option '--bogus'"},
        Case{"near_miss", {"--versions"}, kRun, {}, "unknown option '--versions'"},
        Case{"value_joined", {"--help=1"}, kRun, {}, "unknown option '--help=1'"},
        Case{"single_dash_qt_option",
             {"-platform", "offscreen"},
             kRun,
             {},
             "unknown option '-platform'"},
        Case{"lone_dash", {"-"}, kRun, {}, "unknown option '-'"},
        Case{"positional", {"settings.cfg"}, kRun, {}, "unexpected argument 'settings.cfg'"},
        Case{"empty_argument", {""}, kRun, {}, "unexpected argument ''"},
        Case{"long_argument_cut",
             {"--" + kLong},
             kRun,
             {},
             "unknown option '--" + kLong.substr(0, 78) + "...'"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// With argc 0 and a null argv, even index 0 is not passed on, unlike every table row.
TEST(ProgramCommandLine, NoArgumentsAtAllRunsWithNothingPassedOn) {
    const ProgramCommandLine r = parse_program_command_line(0, nullptr);
    EXPECT_EQ(r.command, ProgramCommand::Run);
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(r.passed_on.empty());
}

TEST(ProgramCommandLine, RunTimeArgumentsEndInANullPointer) {
    char a0[] = "veld5170";
    char a1[] = "--";
    char a2[] = "-style";
    char a3[] = "fusion";
    char* argv[] = {a0, a1, a2, a3, nullptr};
    // Entries are picked by index in the given order, and a null pointer is appended as argv's
    // terminator. Here {0,2,3} skips the "--", giving three pointers plus the null.
    const std::vector<char*> args = run_time_arguments({0, 2, 3}, argv);
    ASSERT_EQ(args.size(), 4u);
    // Compared by address: the same char arrays, not copies.
    EXPECT_EQ(args[0], a0);
    EXPECT_EQ(args[1], a2);
    EXPECT_EQ(args[2], a3);
    EXPECT_EQ(args[3], nullptr);
}

TEST(ProgramCommandLine, TextsNameTheProgramAndEveryOption) {
    const std::string usage = program_usage("veld5170");
    // An rfind from position 0 succeeds only at the start, so this checks a prefix.
    EXPECT_EQ(usage.rfind(program_usage_line("veld5170"), 0), 0u) << "the usage line first";
    for (const char* word : {"--help", "-h", "--version", "--", "Exit status", "settings.cfg"})
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    EXPECT_EQ(program_usage_line("veld5170"),
              "Usage: veld5170 [--help | --version] [-- ARGS...]\n");
    // The version names the program as the user calls it, wherever it was started from.
    EXPECT_EQ(version_line("/usr/bin/veld5170-sim"), "veld5170-sim " VELD_VERSION "\n");
    EXPECT_EQ(version_line("veld5170"), "veld5170 " VELD_VERSION "\n");
    // The error line is "<program>: <message>", followed by the given usage text.
    EXPECT_EQ(usage_error("veld5170", "unknown option '-x'", "Usage: veld5170\n"),
              "veld5170: unknown option '-x'\nUsage: veld5170\n");
}

}  // namespace
