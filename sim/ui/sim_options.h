#pragma once
// The command line of veld5170-sim. The program itself takes no options: everything here
// belongs to the virtual bench, is taken off the command line before the program starts, and
// only argv[0] and what follows a "--" reach the program (and through it the panel run-time).

#include <string>
#include <string_view>
#include <vector>

namespace veld::sim {

/// Longest file name an option takes; a longer one is refused rather than cut.
inline constexpr std::size_t kMaxOptionPathLength = 4096;

struct SimOptions {
    std::string bench_file;  ///< bench scenario (TOML); empty: the default bench
    std::string trace_file;  ///< VCD trace of the bridge's pins; empty: no trace
    std::string log_file;    ///< traffic record as JSON Lines; empty: no log
    bool help = false;       ///< --help or -h: print the usage and leave
    bool version = false;    ///< --version: print the version and leave
    /// --own-folder: work in the training copy's own folder (its menu entry starts it so)
    bool own_folder = false;
};

struct ParsedSimCommandLine {
    SimOptions options;
    std::vector<int> passed_on;  ///< indices into argv of what the program gets, argv[0] first
    std::string error;           ///< why the line is refused; empty when it is accepted
};

/// Reads the bench's options from @p argv (@p argc entries). Pure: touches no file.
/// Accepted: --bench FILE, --trace FILE, --log FILE (also as --opt=FILE), --own-folder,
/// --help / -h, --version, and "--" after which everything goes to the program unread.
/// Refused: any other argument, an option given twice, a missing or empty file name, a file
/// name taken from the next argument that starts with '-' (write --opt=-name for such a file),
/// and --trace and --log naming the same file. Parsing stops at --help and --version.
[[nodiscard]] ParsedSimCommandLine parse_sim_options(int argc, const char* const argv[]);

/// @return the one-line usage, naming the program @p program, its line end included.
[[nodiscard]] std::string sim_usage_line(std::string_view program);
/// @return the usage text, naming the program @p program: the usage line, then each option.
[[nodiscard]] std::string sim_usage(std::string_view program);

}  // namespace veld::sim
