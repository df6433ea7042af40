// Life cycle of the run-time and LoadPanel's failures.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/rte/clock_of_day.h"
#include "platform/rte/headless.h"
#include "platform/rte/load_failure.h"
#include "platform/rte/locate.h"
#include "platform/rte/rte.h"
#include "tests/rte/stub_callbacks.h"
#include "ui/main_uir.h"

namespace rte_test {
namespace {

// SetUp puts the headless view on a virtual clock. TearDown closes the run-time, deletes every
// file and path the test created beside the executable, and uninstalls the clock.
class Load : public ::testing::Test {
  protected:
    void SetUp() override { veld::rte::headless::use(clock_); }
    void TearDown() override {
        CloseCVIRTE();
        for (const std::string& f : written_)
            std::remove(f.c_str());
        for (const std::string& f : made_)
            static_cast<void>(::remove(f.c_str()));
        veld::install_clock(nullptr);
    }
    /// Writes @p text beside the test executable. @return the bare file name.
    std::string write_beside(const std::string& text) {
        // The process id and a running count keep names distinct across concurrent test processes
        // and across several files in one test. Only the bare name is returned because LoadPanel
        // looks up relative names beside the executable.
        const std::string name =
            "test_" + std::to_string(getpid()) + "_" + std::to_string(written_.size()) + ".uir";
        const std::string path = veld::rte::beside_executable(name);
        std::ofstream(path) << text;
        written_.push_back(path);
        return name;
    }
    /// Makes something other than a regular file beside the test executable with @p make.
    std::string make_beside(const char* kind, int (*make)(const char*)) {
        // A failed make only fails the test nonfatally. The path is still recorded, so TearDown
        // tries to remove it.
        const std::string name = std::string("test_") + std::to_string(getpid()) + "_" + kind;
        const std::string path = veld::rte::beside_executable(name);
        EXPECT_EQ(make(path.c_str()), 0) << path;
        made_.push_back(path);
        return name;
    }

    veld::VirtualClock clock_;
    std::vector<std::string> written_;
    std::vector<std::string> made_;
};

// InitCVIRTE reports readiness with a nonzero return, also when called again. After CloseCVIRTE,
// LoadPanel answers UIENotInitialized until the run-time is started again. register_stubs works
// after InitCVIRTE here and before it in other tests.
TEST_F(Load, InitTwiceIsReadyAndCloseTwiceIsHarmless) {
    EXPECT_NE(InitCVIRTE(nullptr, nullptr, nullptr), 0);
    EXPECT_NE(InitCVIRTE(nullptr, nullptr, nullptr), 0);
    CloseCVIRTE();
    CloseCVIRTE();
    EXPECT_EQ(LoadPanel(0, "main.uir", PANELHELP), UIENotInitialized);
    EXPECT_NE(InitCVIRTE(nullptr, nullptr, nullptr), 0);
    register_stubs();
    EXPECT_GT(LoadPanel(0, "main.uir", PANELHELP), 0);
}

// Two loads of PANELHELP give two panels. Every handle is positive and differs from the resource
// numbers. A hidden panel stays usable, but once discarded both SetCtrlVal and a second
// DiscardPanel return UIEBadPanelHandle.
TEST_F(Load, HandlesArePositiveDistinctFromResourceNumbersAndLastUntilDiscarded) {
    register_stubs();
    ASSERT_NE(InitCVIRTE(nullptr, nullptr, nullptr), 0);
    const int handles[] = {
        LoadPanel(0, "main.uir", PANELMAIN), LoadPanel(0, "main.uir", PANELDEBUG),
        LoadPanel(0, "main.uir", PANELHELP), LoadPanel(0, "main.uir", PANELHELP)};
    for (int h : handles) {
        EXPECT_GT(h, 0);
        EXPECT_NE(h, PANELMAIN);
        EXPECT_NE(h, PANELDEBUG);
        EXPECT_NE(h, PANELHELP);
    }
    EXPECT_THAT(std::vector<int>(std::begin(handles), std::end(handles)),
                ::testing::UnorderedElementsAre(handles[0], handles[1], handles[2], handles[3]));
    ASSERT_EQ(HidePanel(handles[1]), 0);
    EXPECT_EQ(SetCtrlVal(handles[1], PANELDEBUG_SCK, 1), 0);  // hidden, still loaded
    ASSERT_EQ(DiscardPanel(handles[1]), 0);
    EXPECT_EQ(SetCtrlVal(handles[1], PANELDEBUG_SCK, 1), UIEBadPanelHandle);
    EXPECT_EQ(DiscardPanel(handles[1]), UIEBadPanelHandle);
}

TEST_F(Load, FindsTheFileBesideTheExecutableNotInTheWorkingDirectory) {
    register_stubs();
    ASSERT_NE(InitCVIRTE(nullptr, nullptr, nullptr), 0);
    // With the working directory at /, a lookup relative to it would miss main.uir. The old
    // directory is restored before the expectation, so a failed load cannot leave the process
    // elsewhere.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir("/"), 0);
    const int panel = LoadPanel(0, "main.uir", PANELMAIN);
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_GT(panel, 0);
}

TEST_F(Load, EveryCallbackNameOfTheShippedResourceMustBeKnown) {
    ASSERT_NE(InitCVIRTE(nullptr, nullptr, nullptr), 0);
    // Nothing registered yet: panels with callbacks refuse to load.
    EXPECT_EQ(LoadPanel(0, "main.uir", PANELMAIN), UIEUnknownCallback);
    EXPECT_EQ(LoadPanel(0, "main.uir", PANELHELP), UIEUnknownCallback);
    register_stubs();
    EXPECT_GT(LoadPanel(0, "main.uir", PANELMAIN), 0);
    EXPECT_GT(LoadPanel(0, "main.uir", PANELDEBUG), 0);
    EXPECT_GT(LoadPanel(0, "main.uir", PANELHELP), 0);
}

// One panel whose controls name @p callback; @p extra lands in the panel table.
std::string one_panel(const std::string& callback, const std::string& extra = "") {
    // extra is placed before the control's table header, so TOML attaches its keys to the panel
    // table rather than to control B.
    return "[[panel]]\nconstant = \"P\"\nresource = 7\nplace = [0, 0, 100, 100]\n" + extra +
           "[[panel.control]]\nconstant = \"B\"\nkind = \"command_button\"\ntext = \"Go\"\n"
           "callback = \"" +
           callback + "\"\nplace = [1, 1, 20, 20]\n";
}

#ifdef _WIN32
constexpr const char* kDevice = "\\\\.\\NUL";
#else
constexpr const char* kDevice = "/dev/null";
int make_fifo(const char* path) {
    return mkfifo(path, 0600);
}
#endif
// Fits create_directory to the shape make_beside takes: 0 when the folder was created, -1
// otherwise, including when it already existed.
int make_folder(const char* path) {
    std::error_code error;
    return std::filesystem::create_directory(path, error) ? 0 : -1;
}

TEST_F(Load, FailsOnMissingMalformedUnknownNumberOrUnknownCallbackAndSaysWhy) {
    register_stubs();
    ASSERT_NE(InitCVIRTE(nullptr, nullptr, nullptr), 0);
    const std::string good = write_beside(one_panel("CB_Reset"));
    ASSERT_GT(LoadPanel(0, good.c_str(), 7), 0);
    struct Case {
        const char* what;
        std::string file;
        int resource;
        int expected;
        const char* reason;  ///< what last_load_failure() says after the file's path
    };
    std::vector<Case> cases = {
        {"missing file", "no_such_file.uir", 7, UIEFileNotFound, " does not exist"},
        {"empty name", "", 7, UIEFileNotFound, "no resource file named"},
        {"malformed TOML", write_beside("[[panel]\nconstant ="), 7, UIEBadResource, ": line 1: "},
        {"wrong type", write_beside(one_panel("CB_Reset", "title = 5\n")), 7, UIEBadResource,
         ": panel P: title must be text"},
        {"unknown number", good, 8, UIEBadResource, ": no panel with resource number 8"},
        {"unknown callback", write_beside(one_panel("no_such_callback")), 7, UIEUnknownCallback,
         ": panel P: control B names callback no_such_callback, which the program does not have"},
        {"menu callback on a control", write_beside(one_panel("file_exit")), 7, UIEUnknownCallback,
         ": panel P: control B names callback file_exit"},
        // Neither may hold the start up: a FIFO without a writer, a folder.
        {"a folder", make_beside("folder", make_folder), 7, UIEBadResource,
         " is not a regular file"},
        {"a device", kDevice, 7, UIEBadResource, " is not a regular file"},
    };
#ifndef _WIN32
    cases.push_back(
        {"a FIFO", make_beside("fifo", make_fifo), 7, UIEBadResource, " is not a regular file"});
#endif
    for (const Case& c : cases) {
        EXPECT_EQ(LoadPanel(0, c.file.c_str(), c.resource), c.expected) << c.what;
        const std::string& why = veld::rte::last_load_failure();
        const std::string path = c.file.empty() || c.file[0] == '/' || c.file[0] == '\\'
                                     ? c.file
                                     : veld::rte::beside_executable(c.file);
        EXPECT_EQ(why.rfind(path, 0), 0u) << c.what << ": " << why;
        EXPECT_THAT(why, ::testing::HasSubstr(c.reason)) << c.what;
    }
    EXPECT_EQ(LoadPanel(1, good.c_str(), 7), UIEBadPanelHandle) << "a child panel";
    EXPECT_EQ(LoadPanel(0, nullptr, 7), UIEFileNotFound);
}

// Only the sign of StrICmp is compared, normalised by (r > 0) - (r < 0), so any magnitude passes.
// A proper prefix sorts first: "ab" before "abc", whatever the case.
TEST(Text, StrICmpIgnoresCaseOnly) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"DATA_SELECT", "data_select", 0},
        {"Data_Select", "DATA_SELECT", 0},
        {"", "", 0},
        {"abc", "abd", -1},
        {"abd", "ABC", 1},
        {"ab", "abc", -1},
        {"abc", "AB", 1},
    };
    for (const Case& c : cases) {
        const int r = StrICmp(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

// 23:59:50 plus 75.5 s is 00:01:05.5, so TimeStr wraps past midnight and drops the fraction.
TEST(Text, TimeStrFollowsTheClockFromThePinnedTimeOfDay) {
    veld::VirtualClock clock;
    veld::rte::headless::use(clock);
    veld::rte::headless::set_time_of_day(23, 59, 50);
    EXPECT_STREQ(TimeStr(), "23:59:50");
    clock.advance(veld::seconds_to_duration(75.5));
    EXPECT_STREQ(TimeStr(), "00:01:05");
    veld::install_clock(nullptr);
}

// Before InitCVIRTE, Delay still advances the installed virtual clock, from 0 to 2.0 here. A
// negative wait is refused with UIEValueOutOfRange.
TEST(Text, DelayBeforeInitWaitsOnTheClock) {
    veld::VirtualClock clock;
    veld::install_clock(&clock);
    EXPECT_EQ(Delay(2.0), UIENoError);
    EXPECT_DOUBLE_EQ(veld::duration_to_seconds(clock.now()), 2.0);
    EXPECT_EQ(Delay(-1.0), UIEValueOutOfRange);
    veld::install_clock(nullptr);
}

}  // namespace
}  // namespace rte_test
