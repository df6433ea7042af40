// The settings file as the program meets it at start-up and writes it on the way out.
#include <gtest/gtest.h>
#include <sys/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/settings.h"
#include "platform/rte/headless.h"
#include "platform/rte/rte.h"
#include "tests/app/program_scenario.h"
#include "tests/support/cut_short_save.h"
#include "ui/core/panel_handles.h"
#include "ui/main_uir.h"

namespace veld::test {
namespace {

namespace hl = veld::rte::headless;

constexpr const char* kNotFound = "Restore Error: Unable to find Restore File";
constexpr const char* kPartial = "Restore Error: Unable to Restore All Settings.  0 of 1 Restored";
constexpr const char* kUnreadable = "Restore Error: Unable to read Restore File";
constexpr const char* kSaved1 = "VELD_5170-EV_ConfigData V1.0.0\nDATA_SELECT 1\n";
constexpr const char* kSaved0 = "VELD_5170-EV_ConfigData V1.0.0\nDATA_SELECT 0\n";
/// Another user's id: files are handed to it where the tests run as the superuser.
constexpr uid_t kOtherUser = 65534;

struct StartCase {
    const char* name;
    std::optional<std::string> file;  ///< nullopt: no settings file
    const char* popup;                ///< nullptr: none
    int ring;                         ///< the ring's value once running
    bool obsolete;                    ///< the version warning is printed
};

class SettingsAtStart : public ProgramScenario, public testing::WithParamInterface<StartCase> {};

TEST_P(SettingsAtStart, RestoresOrReports) {
    const StartCase& c = GetParam();
    if (c.file)
        write_settings(*c.file);
    struct stat before {};
    const bool existed = lstat((work_dir() / "settings.cfg").c_str(), &before) == 0;
    int ring = -1;
    at(1.0, [&] { GetCtrlVal(g_panels.main, PANELMAIN_DATA_SELECT, &ring); });
    // The operator then chooses the other pattern: what leaving writes differs from any file
    // the run started with, so an old file left in place cannot pass for a save.
    at(1.2, [&] {
        EXPECT_EQ(hl::choose(g_panels.main, PANELMAIN_DATA_SELECT, 1 - c.ring), UIENoError);
    });
    int status = -1;
    const std::string out = capture_stdout([&] { status = run_program_until(1.5); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ring, c.ring);
    EXPECT_EQ(out.find("Settings not saved"), std::string::npos) << out;
    if (c.popup != nullptr) {
        EXPECT_EQ(popup_lines(), std::vector<std::string>{c.popup});
    } else {
        EXPECT_TRUE(popup_lines().empty());
    }
    EXPECT_EQ(out.find("settings.cfg file obsolete version\n") != std::string::npos, c.obsolete)
        << out;
    // Leaving always writes the current selection back in the program's own form, as a new
    // file in the old one's place.
    EXPECT_EQ(read_settings(),
              "VELD_5170-EV_ConfigData V1.0.0\nDATA_SELECT " + std::to_string(1 - c.ring) + "\n");
    struct stat after {};
    ASSERT_EQ(lstat((work_dir() / "settings.cfg").c_str(), &after), 0);
    if (existed) {
        EXPECT_NE(after.st_ino, before.st_ino) << "the old file was written over, not replaced";
    }
}

// Names the case in test output instead of dumping its bytes.
void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kLong(80, 'X');

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsAtStart,
    testing::Values(
        StartCase{"Missing", std::nullopt, kNotFound, 0, false},
        StartCase{"AsWritten", "VELD_5170-EV_ConfigData V1.0.0\nDATA_SELECT 1\n", nullptr, 1,
                  false},
        StartCase{"LowerCaseOneLine", "veld_5170-ev_configdata V1.0.0 data_select 1", nullptr, 1,
                  false},
        StartCase{"OnlyKeyAndValue", "DATA_SELECT 1\n", kPartial, 0, false},
        StartCase{"OtherHeader", "whatever tokens DATA_SELECT 1", nullptr, 1, false},
        StartCase{"ValueStartsWithLetter", "VELD_5170-EV_ConfigData V1.0.0 DATA_SELECT a1",
                  kPartial, 0, false},
        StartCase{"DigitsThenLetters", "VELD_5170-EV_ConfigData V1.0.0 DATA_SELECT 1xyz", nullptr,
                  1, false},
        StartCase{"Empty", "", kPartial, 0, false},
        StartCase{"NotARingValue", "VELD_5170-EV_ConfigData V1.0.0 DATA_SELECT 2", kPartial, 0,
                  false},
        StartCase{"ObsoleteVersionStillRestores", "VELD_5170-EV_ConfigData V0.9.0 DATA_SELECT 1",
                  nullptr, 1, true},
        StartCase{"UnparsableVersion", "VELD_5170-EV_ConfigData version1 DATA_SELECT 1", nullptr, 1,
                  true},
        StartCase{"OverLongHeader", kLong + " V1.0.0 DATA_SELECT 1", nullptr, 1, false},
        StartCase{"OverLongKey", "VELD_5170-EV_ConfigData V1.0.0 " + kLong + " 1", kPartial, 0,
                  false},
        // Cut to 79 characters, this value would read as 0.
        StartCase{"OverLongValue",
                  "VELD_5170-EV_ConfigData V1.0.0 DATA_SELECT " + std::string(79, '0') + "1",
                  kPartial, 0, false},
        // Only the start of a file is read: a huge file cannot hold the start up.
        StartCase{"ValueBeyondTheReadLimit",
                  "VELD_5170-EV_ConfigData V1.0.0 DATA_SELECT" + std::string(64 * 1024, ' ') + "1",
                  kPartial, 0, false}),
    [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

/// What @p action prints on the standard output, taken through a pipe: a file, as gtest's
/// capture uses, would fall under the file size limit of the test that needs this.
std::string stdout_through_pipe(const std::function<void()>& action) {
    int fds[2] = {-1, -1};
    EXPECT_EQ(pipe(fds), 0);
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    EXPECT_GE(dup2(fds[1], STDOUT_FILENO), 0);
    close(fds[1]);
    action();
    std::fflush(stdout);
    EXPECT_GE(dup2(saved, STDOUT_FILENO), 0);
    close(saved);
    std::string out;
    char buf[512];
    for (ssize_t n = 0; (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    return out;
}

class SettingsSave : public ProgramScenario {
  protected:
    /// The names in the working folder, the single-instance lock aside.
    std::set<std::string> folder_names() const {
        std::set<std::string> names;
        // The single-instance guard's lock and socket live here too, in these tests.
        for (const auto& entry : std::filesystem::directory_iterator(work_dir()))
            if (entry.path().extension() != ".lock" && entry.path().extension() != ".front")
                names.insert(entry.path().filename().string());
        return names;
    }
    mode_t settings_mode() const {
        struct stat st {};
        EXPECT_EQ(lstat((work_dir() / "settings.cfg").c_str(), &st), 0);
        return st.st_mode;
    }
    /// Saves with the ring set to @p value, as the exit sequence does. @return SaveSettings.
    static int save_with(int value) {
        EXPECT_EQ(hl::choose(g_panels.main, PANELMAIN_DATA_SELECT, value), UIENoError);
        return SaveSettings("settings.cfg");
    }
};

TEST_F(SettingsSave, FailedWriteLeavesThePreviousFileWholeAndNoCopyBehind) {
    write_settings(kSaved1);
    int saved = -1;
    std::string said;
    std::string logged;
    std::string afterFailure;
    std::set<std::string> namesAfterFailure;
    // The debug panel is open: the failure goes to its log too.
    at(0.8, [] { ASSERT_EQ(hl::press_key(g_panels.main, "F9"), 1); });
    at(1.0, [&] {
        // The disk takes no more than a few bytes: the new copy cannot be written whole.
        struct sigaction quiet {};
        quiet.sa_handler = SIG_IGN;
        struct sigaction previous {};
        ASSERT_EQ(sigaction(SIGXFSZ, &quiet, &previous), 0);
        rlimit before{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
        rlimit small = before;
        small.rlim_cur = 10;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        said = stdout_through_pipe([&] { saved = save_with(0); });
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
        logged = hl::value_text(g_panels.debug, PANELDEBUG_DEBUG_MESSAGES);
        ASSERT_EQ(sigaction(SIGXFSZ, &previous, nullptr), 0);
        afterFailure = read_settings();
        namesAfterFailure = folder_names();
    });
    EXPECT_EQ(run_program_until(1.5), 0);
    EXPECT_EQ(saved, 0);
    // Said, with the file's full path and the system's reason, on the output and in the log.
    const std::string line = "Settings not saved to " + (work_dir() / "settings.cfg").string() +
                             ": " + std::strerror(EFBIG) + "\n";
    EXPECT_EQ(said, line);
    EXPECT_NE(logged.find(line), std::string::npos) << logged;
    EXPECT_EQ(afterFailure, kSaved1);
    EXPECT_EQ(namesAfterFailure, std::set<std::string>{"settings.cfg"});
    // With room again, the exit sequence's save goes through.
    EXPECT_EQ(read_settings(), kSaved0);
}

TEST_F(SettingsSave, CopiesLeftBySavesCutShortGoAtTheNextStartAndNothingElseDoes) {
    namespace fs = std::filesystem;
    write_settings(kSaved0);
    const auto copies = [this] {
        std::set<std::string> names;
        for (const std::string& n : folder_names())
            if (n.starts_with("settings.cfg.new-"))
                names.insert(n);
        return names;
    };
    // Two saves killed in the middle; then one still under way in another process (the other
    // executable, run in the same folder).
    const CutShortSave killed("settings.cfg", CutShortSave::Ending::Killed);
    const CutShortSave killedAgain("settings.cfg", CutShortSave::Ending::Killed);
    ASSERT_TRUE(killed.ok() && killedAgain.ok());
    const std::set<std::string> left = copies();
    ASSERT_EQ(left.size(), 2u);
    const CutShortSave running("settings.cfg", CutShortSave::Ending::Held);
    ASSERT_TRUE(running.ok());
    std::set<std::string> runningCopy = copies();
    for (const std::string& n : left)
        runningCopy.erase(n);
    ASSERT_EQ(runningCopy.size(), 1u);

    // Names close to a copy's that are not a save's copy.
    std::ofstream(work_dir() / "notes.txt") << "notes\n";
    std::ofstream(work_dir() / "settings.cfg.new") << "";
    std::ofstream(work_dir() / "settings.cfg.new-1-ab-0.bak") << "";
    std::ofstream(work_dir() / "settings.cfg.new-1-xy-0") << "";
    std::ofstream(work_dir() / "other.cfg.new-1-ab-0") << "";
    ASSERT_TRUE(fs::create_directory(work_dir() / "settings.cfg.new-2-ab-0"));
    fs::create_symlink("notes.txt", work_dir() / "settings.cfg.new-3-ab-0");
    std::set<std::string> kept = {"notes.txt",
                                  "settings.cfg",
                                  "settings.cfg.new",
                                  "settings.cfg.new-1-ab-0.bak",
                                  "settings.cfg.new-1-xy-0",
                                  "other.cfg.new-1-ab-0",
                                  "settings.cfg.new-2-ab-0",
                                  "settings.cfg.new-3-ab-0",
                                  *runningCopy.begin()};
    if (geteuid() == 0) {
        const fs::path theirs = work_dir() / "settings.cfg.new-4-ab-0";
        std::ofstream(theirs) << "";
        ASSERT_EQ(chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
        kept.insert(theirs.filename().string());
    }

    std::set<std::string> atStart;
    at(1.0, [&] { atStart = folder_names(); });
    EXPECT_EQ(run_program_until(1.5), 0);
    EXPECT_EQ(atStart, kept);
    EXPECT_EQ(read_settings(), kSaved0);
}

TEST_F(SettingsSave, LinkPlantedAtTheOldCopysNameIsNeverWrittenThrough) {
    // In a folder shared with a group, another member plants the name the save once used.
    std::ofstream(work_dir() / "notes.txt") << "the victim's notes\n";
    std::filesystem::create_symlink(work_dir() / "notes.txt", work_dir() / "settings.cfg.new");
    write_settings(kSaved0);
    at(1.0, [] { ASSERT_EQ(hl::choose(g_panels.main, PANELMAIN_DATA_SELECT, 1), UIENoError); });
    EXPECT_EQ(run_program_until(1.5), 0);
    std::ifstream notes(work_dir() / "notes.txt");
    std::string line;
    std::getline(notes, line);
    EXPECT_EQ(line, "the victim's notes");
    EXPECT_TRUE(S_ISREG(settings_mode()));
    EXPECT_EQ(read_settings(), kSaved1);
    EXPECT_TRUE(std::filesystem::is_symlink(work_dir() / "settings.cfg.new"));
    EXPECT_EQ(folder_names(),
              (std::set<std::string>{"notes.txt", "settings.cfg", "settings.cfg.new"}));
}

TEST_F(SettingsSave, UsersLinkToTheirOwnFileSavesToThatFileInItsFolder) {
    // The user keeps the settings elsewhere: settings.cfg -> current -> elsewhere/veld.cfg.
    const std::filesystem::path elsewhere = work_dir() / "elsewhere";
    ASSERT_TRUE(std::filesystem::create_directory(elsewhere));
    std::ofstream(elsewhere / "veld.cfg") << kSaved0;
    ASSERT_EQ(chmod((elsewhere / "veld.cfg").c_str(), 0640), 0);
    std::filesystem::create_symlink("elsewhere/veld.cfg", work_dir() / "current");
    std::filesystem::create_symlink("current", work_dir() / "settings.cfg");
    at(1.0, [] { ASSERT_EQ(hl::choose(g_panels.main, PANELMAIN_DATA_SELECT, 1), UIENoError); });
    EXPECT_EQ(run_program_until(1.5), 0);
    EXPECT_TRUE(popup_lines().empty()) << "restored through the links";
    EXPECT_EQ(std::filesystem::read_symlink(work_dir() / "settings.cfg"), "current");
    EXPECT_EQ(std::filesystem::read_symlink(work_dir() / "current"), "elsewhere/veld.cfg");
    EXPECT_EQ(read_settings(), kSaved1);
    struct stat st {};
    ASSERT_EQ(lstat((elsewhere / "veld.cfg").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(folder_names(), (std::set<std::string>{"current", "elsewhere", "settings.cfg"}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(elsewhere),
                            std::filesystem::directory_iterator()),
              1)
        << "no copy is left beside the file";
}

TEST_F(SettingsSave, LinkToAnythingButAFileOfTheUsersIsLeftAlone) {
    namespace fs = std::filesystem;
    const fs::path link = work_dir() / "settings.cfg";
    const fs::path target = work_dir() / "target";
    const auto file = [&target](mode_t mode, uid_t owner) {
        std::ofstream(target) << kSaved0;
        ASSERT_EQ(chmod(target.c_str(), mode), 0);
        ASSERT_EQ(chown(target.c_str(), owner, owner), 0);
    };
    struct Case {
        const char* what;
        std::function<void()> make;  ///< makes the target, or not, and the link
        bool asSuperuser;            ///< needs to hand files to another user
    };
    const Case cases[] = {
        {"dangling link", [] {}, false},
        {"link to a FIFO", [&] { ASSERT_EQ(mkfifo(target.c_str(), 0600), 0); }, false},
        {"link to a folder", [&] { ASSERT_TRUE(fs::create_directory(target)); }, false},
        {"link to a read-only file", [&] { file(0444, geteuid()); }, false},
        {"link to another user's file", [&] { file(0666, kOtherUser); }, true},
        // Planted in a folder shared with others: the file is the user's, the link is not.
        {"another user's link to the user's file",
         [&] {
             file(0644, geteuid());
             ASSERT_EQ(lchown(link.c_str(), kOtherUser, kOtherUser), 0);
         },
         true},
    };
    int step = 0;
    for (const Case& c : cases) {
        if (c.asSuperuser && geteuid() != 0)
            continue;
        at(1.0 + step++, [&] {
            SCOPED_TRACE(c.what);
            fs::remove_all(target);
            fs::remove(link);
            fs::create_symlink("target", link);
            c.make();
            const fs::file_type before = fs::symlink_status(target).type();
            EXPECT_EQ(save_with(1), 0);
            EXPECT_TRUE(fs::is_symlink(link));
            EXPECT_EQ(fs::symlink_status(target).type(), before);
            if (before == fs::file_type::regular) {
                EXPECT_EQ(read_settings(), kSaved0);
            }
            std::set<std::string> names = {"settings.cfg", "target"};
            if (before == fs::file_type::not_found)
                names.erase("target");
            EXPECT_EQ(folder_names(), names);
        });
    }
    // The last link goes, so that the exit sequence's own save has a plain name to write.
    at(1.0 + step, [&] { fs::remove(link); });
    EXPECT_EQ(run_program_until(1.5 + step), 0);
}

TEST_F(SettingsSave, ModeOfTheOldFileIsKeptAndANewFileFollowsTheUmask) {
    struct Case {
        const char* what;
        std::optional<mode_t> old;  ///< nullopt: no settings file yet
        mode_t umask;
        mode_t expected;
    };
    const Case cases[] = {
        {"private file", 0600, 022, 0600},
        {"group may read", 0640, 077, 0640},
        {"group may write", 0664, 022, 0664},
        {"new file", std::nullopt, 027, 0640},
        {"new file, usual umask", std::nullopt, 022, 0644},
    };
    int step = 0;
    for (const Case& c : cases) {
        const double t = 1.0 + step++;
        at(t, [this, c] {
            SCOPED_TRACE(c.what);
            std::filesystem::remove(work_dir() / "settings.cfg");
            if (c.old) {
                write_settings(kSaved0);
                ASSERT_EQ(chmod((work_dir() / "settings.cfg").c_str(), *c.old), 0);
            }
            const mode_t before = umask(c.umask);
            EXPECT_EQ(save_with(1), 1);
            umask(before);
            EXPECT_EQ(settings_mode() & 07777, c.expected);
            EXPECT_EQ(read_settings(), kSaved1);
            EXPECT_EQ(folder_names(), std::set<std::string>{"settings.cfg"});
        });
    }
    EXPECT_EQ(run_program_until(1.0 + step), 0);
}

TEST_F(SettingsSave, ReadOnlySettingsFileIsLeftAlone) {
    write_settings(kSaved1);
    ASSERT_EQ(chmod((work_dir() / "settings.cfg").c_str(), 0444), 0);
    int saved = -1;
    at(1.0, [&] { saved = save_with(0); });
    EXPECT_EQ(run_program_until(1.5), 0);
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(read_settings(), kSaved1) << "neither the save nor the exit sequence wrote it";
    EXPECT_EQ(settings_mode() & 07777, 0444u);
    EXPECT_EQ(folder_names(), std::set<std::string>{"settings.cfg"});
}

TEST_F(SettingsSave, SomethingElseUnderTheNameIsReportedAndLeftAlone) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
        std::filesystem::file_type type;
    };
    const Case cases[] = {
        {"FIFO", [](const auto& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         std::filesystem::file_type::fifo},
        {"folder", [](const auto& p) { ASSERT_TRUE(std::filesystem::create_directory(p)); },
         std::filesystem::file_type::directory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EXIT(
            {
                // A FIFO would hold a blocking open for good: a hang ends the child here.
                alarm(60);
                const std::filesystem::path name = work_dir() / "settings.cfg";
                // Each child starts from the folder as the one before left it.
                std::filesystem::remove_all(name);
                c.make(name);
                const int status = run_program_until(1.0);
                const bool ok = status == 0 &&
                                popup_lines() == std::vector<std::string>{kUnreadable} &&
                                std::filesystem::symlink_status(name).type() == c.type;
                std::exit(ok ? 0 : 3);
            },
            testing::ExitedWithCode(0), "");
    }
}

/// Runs the rest of a death-test child with an ordinary user's rights over files, so that
/// permissions hold as they do for the program's users (the superuser reads and writes
/// whatever it likes). The superuser keeps its identity and gives up only the capabilities
/// that override file permissions: the work folder stays its own, and the build folder, which
/// the program reads its resource from, stays readable wherever the checkout lies (an
/// ordinary user may not even pass through /root).
bool take_ordinary_file_rights() {
    if (geteuid() != 0)
        return true;
    cap_t caps = cap_get_proc();
    if (caps == nullptr)
        return false;
    const cap_value_t overrides[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};
    const int n = static_cast<int>(std::size(overrides));
    const bool ok = cap_set_flag(caps, CAP_EFFECTIVE, n, overrides, CAP_CLEAR) == 0 &&
                    cap_set_flag(caps, CAP_PERMITTED, n, overrides, CAP_CLEAR) == 0 &&
                    cap_set_proc(caps) == 0;
    cap_free(caps);
    return ok;
}

TEST_F(SettingsSave, UnreadableSettingsFileIsReportedAsSuchAndNeverReplacedByDefaults) {
    write_settings(kSaved1);
    ASSERT_EQ(chmod((work_dir() / "settings.cfg").c_str(), 0200), 0);
    ASSERT_EXIT(
        {
            if (!take_ordinary_file_rights())
                std::exit(4);
            const int status = run_program_until(1.0);
            std::filesystem::permissions(work_dir() / "settings.cfg",
                                         std::filesystem::perms::owner_read,
                                         std::filesystem::perm_options::add);
            const bool ok = status == 0 && popup_lines() == std::vector<std::string>{kUnreadable} &&
                            read_settings() == kSaved1 &&
                            folder_names() == std::set<std::string>{"settings.cfg"};
            std::exit(ok ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(SettingsSave, WritableFileInAFolderThatTakesNoNewFileIsWrittenInPlace) {
    write_settings(kSaved0);
    ASSERT_EQ(chmod((work_dir() / "settings.cfg").c_str(), 0640), 0);
    ASSERT_EXIT(
        {
            if (!take_ordinary_file_rights())
                std::exit(4);
            int saved = -1;
            at(1.0, [&] {
                // The lock is open already; from here on no new name can be made.
                std::filesystem::permissions(work_dir(), std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_exec);
                saved = save_with(1);
            });
            const int status = run_program_until(1.5);
            struct stat st {};
            const bool ok = status == 0 && saved == 1 && read_settings() == kSaved1 &&
                            lstat((work_dir() / "settings.cfg").c_str(), &st) == 0 &&
                            (st.st_mode & 07777) == 0640 &&
                            folder_names() == std::set<std::string>{"settings.cfg"};
            std::filesystem::permissions(work_dir(), std::filesystem::perms::owner_all);
            std::exit(ok ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

// The file system refuses the data: every byte, or all but the first line's.
TEST_F(SettingsSave, SaveWhoseWriteFailsReturnsZeroAndKeepsThePreviousFile) {
    struct Row {
        const char* name;
        rlim_t fileSizeLimit;
    };
    const Row rows[] = {{"nothing can be written", 0}, {"the second line cannot be written", 40}};
    const std::string previous = "VELD_5170-EV_ConfigData V1.0.0\nDATA_SELECT 1\n";
    write_settings(previous);
    std::vector<int> saved;
    at(1.0, [&] {
        ASSERT_EQ(hl::choose(g_panels.main, PANELMAIN_DATA_SELECT, 0), UIENoError);
        // A write past the limit fails with EFBIG instead of raising SIGXFSZ.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        for (const Row& row : rows) {
            rlimit limited = old;
            limited.rlim_cur = row.fileSizeLimit;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
            saved.push_back(SaveSettings("settings.cfg"));
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
            EXPECT_EQ(read_settings(), previous) << row.name;
        }
        std::signal(SIGXFSZ, oldHandler);
    });
    EXPECT_EQ(run_program_until(1.5), 0);
    EXPECT_EQ(saved, (std::vector<int>{0, 0}));
    // Nothing of the failed saves is left beside the settings.
    for (const auto& entry : std::filesystem::directory_iterator(work_dir())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "settings.cfg" || entry.path().extension() == ".lock") << name;
    }
}

TEST_F(SettingsSave, RestoringSetsTheRingWithoutRunningItsCallback) {
    write_settings("VELD_5170-EV_ConfigData V1.0.0\nDATA_SELECT 1\n");
    std::string shown;
    at(1.0, [&] { shown = hl::value_text(g_panels.main, PANELMAIN_DATA_SELECT); });
    EXPECT_EQ(run_program_until(1.2), 0);
    EXPECT_EQ(shown, "PRBS15");
    // Only the connect's seven writes: a run of the ring's callback would add four more.
    EXPECT_EQ(switch_writes().size(), 7u);
}

}  // namespace
}  // namespace veld::test
