#pragma once
// The program's own command line. It answers --help and --version and leaves, touching no file
// and needing no display; anything it does not know is refused before a panel or a file is
// touched. What follows "--" goes to the panel run-time unread. Commands that act on the
// running copy join the table in command_line.cpp.

#include <string>
#include <string_view>
#include <vector>

/// Exit status for a command line the program cannot use.
inline constexpr int kUsageStatus = 2;

enum class ProgramCommand {
    Run,      ///< start the program
    Help,     ///< print the usage and leave
    Version,  ///< print the version and leave
};

struct ProgramCommandLine {
    ProgramCommand command = ProgramCommand::Run;
    std::vector<int> passed_on;  ///< indices into argv of what the run-time gets, argv[0] first
    std::string error;           ///< why the line is refused; empty when it is accepted
};

/// Reads @p argv (@p argc entries). Pure: touches no file. Accepted: --help / -h, --version,
/// and "--" after which everything goes to the run-time unread; the first of --help and
/// --version ends the reading. Refused: any other argument.
[[nodiscard]] ProgramCommandLine parse_program_command_line(int argc, const char* const argv[]);

/// @return the one-line usage of the program named @p program, its line end included.
[[nodiscard]] std::string program_usage_line(std::string_view program);
/// @return the usage text of the program named @p program: the usage line, then each option.
[[nodiscard]] std::string program_usage(std::string_view program);
/// @return what --version prints: the program's name and version, one line.
[[nodiscard]] std::string version_line(std::string_view program);
/// @return what a refused command line prints: @p program and why, then @p usage_line (one
/// line, its end included).
[[nodiscard]] std::string usage_error(std::string_view program, std::string_view error,
                                      std::string_view usage_line);

/// @return the arguments at @p passed_on in @p argv, followed by a null pointer, as the
/// run-time takes them.
[[nodiscard]] std::vector<char*> run_time_arguments(const std::vector<int>& passed_on,
                                                    char* argv[]);

/// What the program's entry does with its command line: prints the usage or the version to
/// the standard output, or a refusal to the standard error. @param program the name it goes
/// by (argv[0] or a fallback). @return the exit status to leave with, or -1 to run the program.
int answer_command_line(const ProgramCommandLine& line, std::string_view program);
