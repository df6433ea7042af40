/*
 * Reads the program's own command line and builds the texts it answers with.
 * parse_program_command_line only sorts the arguments into a command, an error and the argv
 * indices to pass on. answer_command_line then prints the help, the version or a refusal and
 * returns an exit status, or -1 to run. run_time_arguments turns the kept indices into a
 * null-ended argv for the run-time.
 */
#include "app/command_line.h"

#include <array>
#include <cstdio>

#include "platform/rte/arguments.h"
#include "res/version.h"

namespace {

struct Option {
    std::string_view name;
    ProgramCommand command;
};

// Matching is exact and case-sensitive, so "--HELP" or "--help=x" is refused as an unknown option.
constexpr std::array<Option, 3> kOptions{{
    {"--help", ProgramCommand::Help},
    {"-h", ProgramCommand::Help},
    {"--version", ProgramCommand::Version},
}};

/// @return the last part of @p path, as a shell user calls the program.
std::string_view base_name(std::string_view path) {
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("\\/");
#else
    const std::size_t slash = path.find_last_of('/');
#endif
    // Example: "/opt/bin/veld5170" gives "veld5170"; a path with no separator comes back whole.
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

/// Writes @p text to @p stream. Nothing is left to do when it cannot: the program leaves
/// with the status its command line asks for either way, as it would had the text gone out.
void put(const std::string& text, std::FILE* stream) {
    static_cast<void>(std::fwrite(text.data(), 1, text.size(), stream));
    static_cast<void>(std::fflush(stream));
}

}  // namespace

ProgramCommandLine parse_program_command_line(int argc, const char* const argv[]) {
    ProgramCommandLine result;
    // Without argv[0], passed_on stays empty and the command stays Run, so the run-time would get
    // only the null terminator.
    if (argc < 1 || argv == nullptr || argv[0] == nullptr)
        return result;
    result.passed_on.push_back(0);
    // Stops at the first null entry even when argc counts more.
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        const std::string_view arg(argv[i]);
        // Every argument after "--" is kept by index and never checked, including a second "--" or
        // option-like text.
        if (arg == "--") {
            for (int j = i + 1; j < argc && argv[j] != nullptr; ++j)
                result.passed_on.push_back(j);
            break;
        }
        const Option* known = nullptr;
        for (const Option& o : kOptions) {
            if (arg == o.name)
                known = &o;
        }
        if (known == nullptr) {
            // A leading dash picks the wording: "-x" is an unknown option, "foo" an unexpected
            // argument. Either way the reading stops here.
            result.error = arg.starts_with('-')
                               ? "unknown option " + veld::rte::quoted_argument(arg)
                               : "unexpected argument " + veld::rte::quoted_argument(arg);
            return result;
        }
        // The first known option decides and ends the reading, so later arguments, even bad ones,
        // are never checked: "--version --junk" prints the version.
        result.command = known->command;
        return result;
    }
    return result;
}

std::string program_usage_line(std::string_view program) {
    std::string text = "Usage: ";
    text.append(program);
    text.append(" [--help | --version] [-- ARGS...]\n");
    return text;
}

std::string program_usage(std::string_view program) {
    std::string text = program_usage_line(program);
    text.append(
        "\n"
        "The control program of the VELD_5170-EV PRBS-generator board. Without options it\n"
        "opens its main window, connects the board whenever it is plugged in and keeps the\n"
        "chosen pattern in settings.cfg in the working folder.\n"
        "\n"
        "  -h, --help    show this text and leave\n"
        "  --version     show the program's version and leave\n"
        "  --            everything after it goes to the program's run-time unread\n"
        "\n"
        "Exit status: 0 after a normal run, 1 when another copy runs, 2 for a command line\n"
        "that cannot be used, 255 when no window can be opened or the panels cannot be loaded.\n");
    return text;
}

std::string version_line(std::string_view program) {
    std::string text(base_name(program));
    text.append(" " VELD_VERSION "\n");
    return text;
}

std::string usage_error(std::string_view program, std::string_view error,
                        std::string_view usage_line) {
    std::string text(program);
    text.append(": ");
    text.append(error);
    text.append("\n");
    text.append(usage_line);
    return text;
}

// Each index must lie within argv. The trailing null makes args.size() - 1 the argc that callers
// pass on.
std::vector<char*> run_time_arguments(const std::vector<int>& passed_on, char* argv[]) {
    std::vector<char*> args;
    for (const int i : passed_on)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    return args;
}

int answer_command_line(const ProgramCommandLine& line, std::string_view program) {
    if (!line.error.empty()) {
        put(usage_error(program, line.error, program_usage_line(program)), stderr);
        return kUsageStatus;
    }
    switch (line.command) {
        case ProgramCommand::Help:
            put(program_usage(program), stdout);
            return 0;
        case ProgramCommand::Version:
            put(version_line(program), stdout);
            return 0;
        case ProgramCommand::Run:
            break;
    }
    // -1 lies outside the statuses returned above, so callers leave on any status >= 0 and run the
    // program otherwise.
    return -1;
}
