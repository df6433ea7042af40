// veld5170 and veld5170-sim started as a user starts them, where something stands in their
// way: no display, a broken resource file, another copy already running.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/instance/single_instance.h"
#include "res/version.h"
#include "tests/process/child_process.h"

namespace veld::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

/// veld5170-sim's guard: the program on the virtual board guards against copies of itself.
constexpr const char* kSimGuardName = "com_torvelik_apps_5170-EV.sim";

class Executables : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "veld-exe-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // The lock's folder: private, as the desktop's runtime folder is.
        ASSERT_TRUE(fs::create_directory(runtime()));
        fs::permissions(runtime(), fs::perms::owner_all);
        ASSERT_TRUE(fs::create_directory(work()));
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    fs::path runtime() const { return root_ / "runtime"; }
    fs::path work() const { return root_ / "work"; }

    /// A run in the work folder, with the lock in the private runtime folder and a home of
    /// its own: nothing of the user's running the tests is touched.
    ChildRun run_of(const std::string& exe, std::vector<std::string> args = {}) const {
        ChildRun run;
        run.argv.push_back(exe);
        for (std::string& a : args)
            run.argv.push_back(std::move(a));
        run.workDir = work().string();
        run.env["XDG_RUNTIME_DIR"] = runtime().string();
        run.env["HOME"] = work().string();
        run.env["QT_QPA_PLATFORM"] = "offscreen";
        return run;
    }

    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path root_;
};

std::string name_of(const std::string& exe) {
    return fs::path(exe).filename().string();
}

/// "a.a.a... = 1": a key of @p parts parts.
std::string dotted_key(int parts) {
    std::string text = "a";
    for (int i = 1; i < parts; ++i)
        text += ".a";
    return text + " = 1\n";
}

TEST_F(Executables, NoDisplayIsOneLineAndStatusMinusOneNotAnAbort) {
    struct Case {
        const char* what;
        const char* platform;  ///< QT_QPA_PLATFORM; nullptr: unset
        const char* display;   ///< DISPLAY; nullptr: unset
    };
    const Case cases[] = {
        {"no DISPLAY, default platform", nullptr, nullptr},
        {"xcb asked for, no DISPLAY", "xcb", nullptr},
        {"xcb asked for, DISPLAY of no server", "xcb", ":4711"},
    };
    for (const std::string exe : {VELD5170_EXE, VELD5170_SIM_EXE}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(name_of(exe) + ": " + c.what);
            ChildRun run = run_of(exe);
            run.env["QT_QPA_PLATFORM"] =
                c.platform != nullptr ? std::optional<std::string>(c.platform) : std::nullopt;
            run.env["DISPLAY"] =
                c.display != nullptr ? std::optional<std::string>(c.display) : std::nullopt;
            run.env["WAYLAND_DISPLAY"] = std::nullopt;
            run.env["XDG_SESSION_TYPE"] = std::nullopt;
            const ChildResult r = run_child(run);
            EXPECT_TRUE(r.exited) << "status/signal " << r.status << "\n" << r.err;
            EXPECT_EQ(r.status, 255);
            const std::vector<std::string> lines = lines_of(r.err);
            ASSERT_EQ(lines.size(), 1u) << r.err;
            // Qt's own reason, not its plugin advice.
            EXPECT_THAT(lines[0],
                        StartsWith(name_of(exe) + ": cannot open a window: could not connect to "
                                                  "display"));
            EXPECT_EQ(r.out, "");
            EXPECT_FALSE(fs::exists(work() / "settings.cfg")) << "nothing is written";
        }
    }
}

/// @return every entry under @p dir, as paths relative to it.
std::vector<std::string> entries_under(const fs::path& dir) {
    std::vector<std::string> found;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir))
        found.push_back(fs::relative(e.path(), dir).string());
    return found;
}

// --help and --version answer and leave, and a command line that cannot be used is refused
// with the usage line, all before a window, a panel, the lock or a file is touched: no display
// is needed and nothing is written.
TEST_F(Executables, OptionsAnswerWithoutADisplayAndTouchNothing) {
    struct Case {
        const char* arg;
        int status;
        const char* out;  ///< the start of the standard output
        const char* err;  ///< the first line of the standard error, after "PROGRAM: "
    };
    const Case cases[] = {
        {"--help", 0, "Usage: ", nullptr},
        {"-h", 0, "Usage: ", nullptr},
        {"--version", 0, nullptr, nullptr},
        {"--bogus", 2, nullptr, "unknown option '--bogus'"},
        {"settings.cfg", 2, nullptr, "unexpected argument 'settings.cfg'"},
    };
    for (const std::string exe : {VELD5170_EXE, VELD5170_SIM_EXE}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(name_of(exe) + " " + c.arg);
            ChildRun run = run_of(exe, {c.arg});
            for (const char* display : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
                run.env[display] = std::nullopt;
            const ChildResult r = run_child(run);
            EXPECT_TRUE(r.exited) << "status/signal " << r.status << "\n" << r.err;
            EXPECT_EQ(r.status, c.status) << r.err;
            if (std::string(c.arg) == "--version") {
                EXPECT_EQ(r.out, name_of(exe) + " " VELD_VERSION "\n");
            } else if (c.out != nullptr) {
                EXPECT_THAT(r.out, StartsWith(c.out + exe + " ["));
                EXPECT_THAT(r.out, HasSubstr("--version"));
            } else {
                EXPECT_EQ(r.out, "");
            }
            if (c.err != nullptr) {
                const std::vector<std::string> lines = lines_of(r.err);
                ASSERT_EQ(lines.size(), 2u) << r.err;
                EXPECT_THAT(lines[0], StartsWith(exe + ": " + c.err));
                EXPECT_THAT(lines[1], StartsWith("Usage: " + exe + " ["));
            } else {
                EXPECT_EQ(r.err, "");
            }
            EXPECT_THAT(entries_under(root_), ::testing::UnorderedElementsAre("runtime", "work"))
                << "no file is made: no lock, no settings";
        }
    }
}

TEST_F(Executables, ResourceThatCannotBeLoadedIsNamedWithWhatIsWrong) {
    // The resource is found beside the executable: a copy of it gets a folder of its own.
    const fs::path bin = root_ / "bin";
    ASSERT_TRUE(fs::create_directory(bin));
    const fs::path exe = bin / "veld5170";
    fs::copy_file(VELD5170_EXE, exe);
    const fs::path resource = bin / "main.uir";
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* reason;
    };
    const Case cases[] = {
        {"TOML syntax error",
         [&] { std::ofstream(resource) << "# panels\n\n[[panel]\nconstant = \"P\"\n"; },
         ": line 3: "},
        {"a FIFO, which must not hold the start", [&] { mkfifo(resource.c_str(), 0600); },
         " is not a regular file"},
        {"missing", [] {}, " does not exist"},
        // 64 KB, far below the size limit; unmeasured, the parser's tree overflows the stack.
        {"a dotted key of 32000 parts", [&] { std::ofstream(resource) << dotted_key(32000); },
         ": line 1: keys, tables and arrays nested more than 64 levels deep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(resource);
        c.make();
        ChildRun run = run_of(exe.string());
        run.killAfterSeconds = 60;
        const ChildResult r = run_child(run);
        EXPECT_FALSE(r.hung);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 255);
        const std::vector<std::string> lines = lines_of(r.err);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_THAT(lines[0], StartsWith("veld5170: cannot load its panels: " + resource.string()));
        EXPECT_THAT(lines[0], HasSubstr(c.reason));
    }
}

TEST_F(Executables, BenchFileNestedTooDeepIsRefusedWithItsLine) {
    const fs::path bench = work() / "bench.toml";
    std::ofstream(bench) << "# one key, 32000 parts deep\n" << dotted_key(32000);
    const ChildResult r = run_child(run_of(VELD5170_SIM_EXE, {"--bench", bench.string()}));
    EXPECT_TRUE(r.exited) << "status/signal " << r.status;
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, std::string(VELD5170_SIM_EXE) + ": cannot use the bench file \"" +
                         bench.string() +
                         "\":\n  line 2: keys, tables and arrays nested more than 64 levels "
                         "deep\n");
}

#ifdef VELD_USBSIM_DIR
// veld5170 on the libusb stand-in with a bench file it cannot use ends with the file's
// errors, rather than running on the default bench as if the file had been read.
TEST_F(Executables, TheStandInsBadBenchFileEndsTheRunWithItsErrors) {
    const fs::path bench = work() / "bench.toml";
    std::ofstream(bench) << "[[bridge]]\n[[event]]\nat = 1.0\naction = \"unplug\"\nbridge = 3\n";
    // Settings to restore: no "Restore Error" box holds the first pass back.
    std::ofstream(work() / "settings.cfg") << "VELD_5170-EV_ConfigData V1.0.0\nDATA_SELECT 0\n";
    ChildRun run = run_of(VELD5170_EXE);
    run.env["LD_LIBRARY_PATH"] = VELD_USBSIM_DIR;
    run.env["VELD_USBSIM_BENCH"] = bench.string();
    run.killAfterSeconds = 60;
    const ChildResult r = run_child(run);
    EXPECT_TRUE(r.exited) << "status/signal " << r.status;
    EXPECT_EQ(r.status, 2);
    // What Qt's offscreen platform says of itself may come first.
    const std::vector<std::string> lines = lines_of(r.err);
    const auto said =
        std::find(lines.begin(), lines.end(),
                  "virtual USB: cannot use the bench file \"" + bench.string() + "\":");
    ASSERT_NE(said, lines.end()) << r.err;
    ASSERT_EQ(lines.end() - said, 2) << r.err;
    EXPECT_THAT(said[1], HasSubstr("bridge number 3"));
}
#endif

TEST_F(Executables, QuitSignalWhileTheSimStartsLeavesThroughTheExitSequence) {
    // The bench file is read first thing, before the windows and the program: the signal
    // comes while the process starts.
    const fs::path bench = work() / "bench.toml";
    std::ofstream(bench) << "[[bridge]]\ndescription = \"VELD_5170-EV\"\nserial = \"TV5170A7\"\n";
    const fs::path log = work() / "calls.jsonl";
    struct Case {
        const char* what;
        const char* settings;  ///< nullptr: none, and a "Restore Error" box is up meanwhile
        int ring;              ///< the pattern that leaving saves
    };
    const Case cases[] = {
        {"restore error shown", nullptr, 0},
        {"settings restored", "veld_5170-ev_configdata V1.0.0 data_select 1", 1},
    };
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(strsignal(signal)) + ", " + c.what);
            fs::remove(work() / "settings.cfg");
            fs::remove(log);
            if (c.settings != nullptr)
                std::ofstream(work() / "settings.cfg") << c.settings;
            ChildRun run =
                run_of(VELD5170_SIM_EXE, {"--bench", bench.string(), "--log", log.string()});
            run.signalWhenOpened = bench.string();
            run.signal = signal;
            run.killAfterSeconds = 60;
            const ChildResult r = run_child(run);
            ASSERT_TRUE(r.signalled);
            EXPECT_TRUE(r.exited) << "status/signal " << r.status << "\n" << r.err;
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(
                read(work() / "settings.cfg"),
                "VELD_5170-EV_ConfigData V1.0.0\nDATA_SELECT " + std::to_string(c.ring) + "\n");
            // Nothing reaches the board after the exit sequence: the bridge, if the first
            // pass opened it, was closed last.
            const std::vector<std::string> calls = lines_of(read(log));
            const bool opened = read(log).find("\"op\":\"FT_Open\"") != std::string::npos;
            if (opened) {
                ASSERT_FALSE(calls.empty());
                EXPECT_THAT(calls.back(), HasSubstr("\"op\":\"FT_Close\""));
            }
        }
    }
}

/// @return the arguments of the Exec line of the desktop entry @p entry, the program first.
std::vector<std::string> exec_line_of(const std::string& entry) {
    std::istringstream in(entry);
    std::vector<std::string> words;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Exec=", 0) != 0)
            continue;
        std::istringstream exec(line.substr(5));
        for (std::string word; exec >> word;)
            words.push_back(word);
    }
    return words;
}

// Started from its menu entry, the training copy keeps settings.cfg in a folder of its own,
// made on first use, never in the folder it was started in, which the menu entry of the
// program for real boards starts that one in too (the home folder). A pattern chosen while
// training is then never what the real bench restores.
TEST_F(Executables, TheSimFromItsMenuEntryKeepsItsSettingsInAFolderOfItsOwn) {
    const std::vector<std::string> exec = exec_line_of(read(VELD_SIM_DESKTOP_ENTRY));
    ASSERT_FALSE(exec.empty()) << "no Exec line in " << VELD_SIM_DESKTOP_ENTRY;
    ASSERT_EQ(exec[0], "veld5170-sim");
    // The real program's settings, in the folder both menu entries start in.
    const std::string real_settings = "VELD_5170-EV_ConfigData V1.0.0\nDATA_SELECT 0\n";
    std::ofstream(work() / "settings.cfg") << real_settings;
    const fs::path data = root_ / "data";
    const fs::path own = data / "veld5170-sim";
    const fs::path log = root_ / "calls.jsonl";
    struct Case {
        const char* what;
        const char* settings;  ///< in the own folder; nullptr: the folder is not there yet
        int saved;             ///< the pattern leaving saves
    };
    const Case cases[] = {
        {"first use: the folder is made", nullptr, 0},
        {"later: its own settings restored and saved",
         "veld_5170-ev_configdata V1.0.0 "
         "data_select 1",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.settings != nullptr)
            std::ofstream(own / "settings.cfg") << c.settings;
        std::vector<std::string> args(exec.begin() + 1, exec.end());
        // The recording's file opens just before the program enters its folder: the signal
        // then ends the run through the exit sequence, which saves the settings.
        std::ofstream(log) << "";
        args.insert(args.end(), {"--log", log.string()});
        ChildRun run = run_of(VELD5170_SIM_EXE, args);
        run.env["XDG_DATA_HOME"] = data.string();
        run.signalWhenOpened = log.string();
        run.signal = SIGTERM;
        run.killAfterSeconds = 60;
        const ChildResult r = run_child(run);
        ASSERT_TRUE(r.signalled);
        EXPECT_TRUE(r.exited) << "status/signal " << r.status << "\n" << r.err;
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read(own / "settings.cfg"),
                  "VELD_5170-EV_ConfigData V1.0.0\nDATA_SELECT " + std::to_string(c.saved) + "\n");
        EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_EQ(read(work() / "settings.cfg"), real_settings) << "the real program's file";
    }
}

TEST_F(Executables, PrintedLinesReachAPipeAsTheyAreWrittenNotAtExit) {
    // An obsolete settings file makes the program print its warning at start-up. The program
    // is then killed, as in a crash: a line still in a stdio buffer would be lost.
    std::ofstream(work() / "settings.cfg") << "VELD_5170-EV_ConfigData V0.1.0\nDATA_SELECT 1\n";
    ChildRun run = run_of(VELD5170_SIM_EXE);
    run.killOnceOutputHas = "settings.cfg file obsolete version\n";
    run.killAfterSeconds = 60;
    const ChildResult r = run_child(run);
    EXPECT_TRUE(r.killed) << "the line never came; stdout: " << r.out << "\nstderr: " << r.err;
    EXPECT_EQ(r.out, "settings.cfg file obsolete version\n");
}

TEST_F(Executables, SecondSimCopyLeavesTheRunningCopysRecordingsAlone) {
    // The running copy, as far as the guard can tell.
    veld::instance::set_lock_directory(runtime().c_str());
    HANDLE running = CreateMutexA(nullptr, 1, kSimGuardName);
    ASSERT_NE(running, nullptr) << veld::instance::guard_failure();
    ASSERT_EQ(GetLastError(), ERROR_SUCCESS);
    const fs::path log = work() / "calls.jsonl";
    const fs::path trace = work() / "pins.vcd";
    std::ofstream(log) << "{\"op\":\"FT_Open\"}\n";
    std::ofstream(trace) << "$timescale 10 ns $end\n";

    const ChildResult r =
        run_child(run_of(VELD5170_SIM_EXE, {"--log", log.string(), "--trace", trace.string()}));
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Program Already Running...\nMultiple Executions are Disallowed.\n");
    EXPECT_EQ(read(log), "{\"op\":\"FT_Open\"}\n");
    EXPECT_EQ(read(trace), "$timescale 10 ns $end\n");
    static_cast<void>(CloseHandle(running));
}

}  // namespace
}  // namespace veld::test
