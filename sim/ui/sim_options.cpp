#include "sim/ui/sim_options.h"

#include <array>

#include "platform/rte/arguments.h"

namespace veld::sim {
namespace {

struct FileOption {
    std::string_view name;
    std::string SimOptions::*field;
};

constexpr std::array<FileOption, 3> kFileOptions{{
    {"--bench", &SimOptions::bench_file},
    {"--trace", &SimOptions::trace_file},
    {"--log", &SimOptions::log_file},
}};

/// Takes the value of a file option; @return an error text, empty on success.
std::string take_value(const FileOption& opt, std::string_view value, bool from_next_argument,
                       SimOptions& options) {
    std::string& field = options.*(opt.field);
    const std::string name(opt.name);
    if (!field.empty())
        return name + " is given twice";
    if (value.empty())
        return name + " needs a file name";
    if (from_next_argument && value.front() == '-') {
        return name + " needs a file name, not " + veld::rte::quoted_argument(value) +
               " (a file whose name starts " + "with '-' is written " + name + "=FILE)";
    }
    if (value.size() > kMaxOptionPathLength)
        return name + ": the file name is too long";
    field.assign(value);
    return {};
}

}  // namespace

ParsedSimCommandLine parse_sim_options(int argc, const char* const argv[]) {
    ParsedSimCommandLine result;
    if (argc < 1 || argv == nullptr || argv[0] == nullptr)
        return result;
    result.passed_on.push_back(0);
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr)
            break;
        const std::string_view arg(argv[i]);
        if (arg == "--") {
            for (int j = i + 1; j < argc && argv[j] != nullptr; ++j)
                result.passed_on.push_back(j);
            break;
        }
        if (arg == "--help" || arg == "-h") {
            result.options.help = true;
            return result;
        }
        if (arg == "--version") {
            result.options.version = true;
            return result;
        }
        if (arg == "--own-folder") {
            if (result.options.own_folder) {
                result.error = "--own-folder is given twice";
                return result;
            }
            result.options.own_folder = true;
            continue;
        }
        const FileOption* matched = nullptr;
        std::string_view value;
        bool from_next = false;
        for (const FileOption& opt : kFileOptions) {
            if (arg == opt.name) {
                matched = &opt;
                from_next = true;
                if (i + 1 < argc && argv[i + 1] != nullptr)
                    value = argv[++i];
                break;
            }
            if (arg.size() > opt.name.size() && arg.starts_with(opt.name) &&
                arg[opt.name.size()] == '=') {
                matched = &opt;
                value = arg.substr(opt.name.size() + 1);
                break;
            }
        }
        if (matched == nullptr) {
            result.error = arg.starts_with('-')
                               ? "unknown option " + veld::rte::quoted_argument(arg)
                               : "unexpected argument " + veld::rte::quoted_argument(arg) +
                                     " (a bench file is given with --bench FILE; arguments for "
                                     "the program follow --)";
            return result;
        }
        result.error = take_value(*matched, value, from_next, result.options);
        if (!result.error.empty())
            return result;
    }
    const SimOptions& o = result.options;
    if (!o.trace_file.empty() && o.trace_file == o.log_file) {
        result.error =
            "--trace and --log name the same file " + veld::rte::quoted_argument(o.trace_file);
    }
    return result;
}

std::string sim_usage_line(std::string_view program) {
    std::string text = "Usage: ";
    text.append(program);
    text.append(
        " [--bench FILE] [--trace FILE] [--log FILE] [--own-folder] [--help | --version]"
        " [-- ARGS...]\n");
    return text;
}

std::string sim_usage(std::string_view program) {
    std::string text = sim_usage_line(program);
    text.append(
        "\n"
        "The VELD_5170-EV control program on a virtual board, with the Virtual bench window\n"
        "to plug and unplug bridges, inject faults and watch the switch and the generator.\n"
        "\n"
        "  --bench FILE  load the bench (bridges, boards, faults) from a TOML bench file;\n"
        "                without it: one FT232H bridge \"VELD_5170-EV\" carrying the board\n"
        "  --trace FILE  record the bridge's pins as a VCD trace (sigrok, PulseView)\n"
        "  --log FILE    record every bridge call as JSON Lines\n"
        "  --own-folder  keep settings.cfg in a folder of the training copy's own,\n"
        "                $XDG_DATA_HOME/veld5170-sim (made on first use), never in the working\n"
        "                folder that the program for real boards uses; the menu entry starts\n"
        "                the program so\n"
        "  -h, --help    show this text and leave\n"
        "  --version     show the program's version and leave\n"
        "  --            everything after it goes to the program's run-time unread\n"
        "\n"
        "A FILE that begins with '-' is written --bench=FILE. Exit status: the program's,\n"
        "or 2 for a command line or a file that cannot be used.\n");
    return text;
}

}  // namespace veld::sim
