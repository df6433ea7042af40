// Reading and saving the program's files on Windows, through the wide-character API.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/read_file.h"
#include "platform/files/replace_file.h"
#include "tests/support/test_process.h"

namespace {

namespace fs = std::filesystem;
using veld::files::Overflow;
using veld::files::ReadStatus;
using veld::files::SaveOutcome;

class Files : public ::testing::Test {
  protected:
    // Every path in these tests points into dir_, so a test stops at once if the folder is not ok.
    void SetUp() override { ASSERT_TRUE(dir_.ok()); }
    /// A name in the test's folder as UTF-8, as the program passes names.
    std::string path(const char8_t* name) const {
        // The u8string's bytes are copied one for one into std::string, so a name such as
        // Prüfplatz ü reaches the code under test as UTF-8 rather than in the system code page.
        const std::u8string p = (dir_.path() / fs::path(name)).u8string();
        return std::string(p.begin(), p.end());
    }
    static std::string contents(const std::string& utf8) {
        // The reverse of path(): the bytes go back into a u8string so std::filesystem opens the
        // right wide name, and binary mode keeps the text byte for byte.
        std::ifstream in(fs::path(std::u8string(utf8.begin(), utf8.end())), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void write(const std::string& utf8, const std::string& text) {
        std::ofstream(fs::path(std::u8string(utf8.begin(), utf8.end())), std::ios::binary) << text;
    }
    /// Files in the folder whose name says they are a save's temporary copy.
    std::size_t leftovers() const {
        std::size_t n = 0;
        // Any entry with ".new-" in its name counts, file or folder, whatever target it belongs
        // to.
        for (const auto& e : fs::directory_iterator(dir_.path()))
            if (e.path().filename().string().find(".new-") != std::string::npos)
                ++n;
        return n;
    }
    veld::test::ScopedWorkDir dir_{"veld-files"};
};

TEST_F(Files, ReadsFilesOnDiskOnly) {
    write(path(u8"f.cfg"), "abc");
    write(path(u8"Prüfplatz ü.cfg"), "xyz");
    fs::create_directory(dir_.path() / "folder");
    struct Case {
        std::string what;
        std::string path;
        ReadStatus status;
        const char* text;
    };
    // NUL, by either of its names, is a device rather than a file, so a read must stop at
    // NotRegular and return no text.
    const Case cases[] = {
        {"regular file", path(u8"f.cfg"), ReadStatus::Ok, "abc"},
        {"a name outside ASCII", path(u8"Prüfplatz ü.cfg"), ReadStatus::Ok, "xyz"},
        {"missing", path(u8"none.cfg"), ReadStatus::Missing, ""},
        {"missing folder on the way", path(u8"none/f.cfg"), ReadStatus::Missing, ""},
        {"folder", path(u8"folder"), ReadStatus::NotRegular, ""},
        {"device by its short name", "NUL", ReadStatus::NotRegular, ""},
        {"device by its full name", "\\\\.\\NUL", ReadStatus::NotRegular, ""},
        {"empty name", "", ReadStatus::Missing, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const veld::files::ReadResult r =
            veld::files::read_regular_file(c.path.c_str(), 16, Overflow::Refuse);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.text, c.text);
        // describe_failure must give text for every failure and none for a success.
        EXPECT_EQ(veld::files::describe_failure(r, 16).empty(), c.status == ReadStatus::Ok);
    }
}

TEST_F(Files, ReadsNoMoreThanTheLimit) {
    write(path(u8"big.cfg"), std::string(100, 'x'));
    write(path(u8"exact.cfg"), std::string(16, 'y'));
    // The limit is 16 bytes: a 100-byte file is TooLarge under Refuse, while KeepStart returns its
    // first 16 bytes with status Ok.
    EXPECT_EQ(
        veld::files::read_regular_file(path(u8"big.cfg").c_str(), 16, Overflow::Refuse).status,
        ReadStatus::TooLarge);
    const auto kept =
        veld::files::read_regular_file(path(u8"big.cfg").c_str(), 16, Overflow::KeepStart);
    EXPECT_EQ(kept.status, ReadStatus::Ok);
    EXPECT_EQ(kept.text, std::string(16, 'x'));
    // A file of exactly 16 bytes passes under Refuse, so a size equal to the limit is allowed.
    const auto exact =
        veld::files::read_regular_file(path(u8"exact.cfg").c_str(), 16, Overflow::Refuse);
    EXPECT_EQ(exact.status, ReadStatus::Ok);
    EXPECT_EQ(exact.text.size(), 16u);
}

TEST_F(Files, SaveCreatesAndReplacesWholeAndLeavesNoCopyBehind) {
    const std::string target = path(u8"settings.cfg");
    EXPECT_EQ(veld::files::replace_file(target.c_str(), "first\n"), SaveOutcome::Written);
    EXPECT_EQ(contents(target), "first\n");
    EXPECT_EQ(veld::files::replace_file(target.c_str(), "second, longer\n"), SaveOutcome::Written);
    EXPECT_EQ(contents(target), "second, longer\n");
    // The third text is shorter than the second, so any tail of "second, longer" left in the file
    // would make the contents differ.
    EXPECT_EQ(veld::files::replace_file(target.c_str(), "3\n"), SaveOutcome::Written);
    EXPECT_EQ(contents(target), "3\n");
    // Each save writes through a copy whose name holds ".new-"; after three successes none may
    // remain.
    EXPECT_EQ(leftovers(), 0u);

    const std::string elsewhere = path(u8"Prüfplatz ü.cfg");
    // A save must also reach a name outside ASCII, passed as UTF-8.
    EXPECT_EQ(veld::files::replace_file(elsewhere.c_str(), "ü\n"), SaveOutcome::Written);
    EXPECT_EQ(contents(elsewhere), "ü\n");
}

// The program names its settings file by its bare name, in the working folder: a save by a
// relative name must replace a file that is there (ReplaceFileW refuses relative names on some
// systems), and a first save must create it.
TEST_F(Files, SaveByARelativeNameReplacesTheFileInTheWorkingFolder) {
    const std::string absolute = path(u8"settings.cfg");
    write(absolute, "VELD_5170-EV_ConfigData V1.0.0\nDATA_SELECT 1\n");
    fs::create_directory(dir_.path() / "sub");
    write(path(u8"sub/settings.cfg"), "old\n");
    struct Case {
        const char* what;
        const char* name;
        std::string full;
        const char* text;
    };
    // These names resolve against the working folder, which the expectations take to be dir_'s
    // folder; "first save" names a file that does not exist yet, so replace_file must create it.
    const Case cases[] = {
        {"bare name over an old file", "settings.cfg", absolute,
         "VELD_5170-EV_ConfigData V1.0.0\nDATA_SELECT 0\n"},
        {"name in a folder below", "sub\\settings.cfg", path(u8"sub/settings.cfg"), "new\n"},
        {"dot before the name", ".\\settings.cfg", absolute, "third\n"},
        {"first save", "new.cfg", path(u8"new.cfg"), "created\n"},
    };
    // The cases run in order: the third replaces the file the first has just written, so both must
    // land on the same absolute path.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int error = -1;
        EXPECT_EQ(veld::files::replace_file(c.name, c.text, &error), SaveOutcome::Written);
        // error starts at -1, so a success must set it to 0.
        EXPECT_EQ(error, 0);
        EXPECT_EQ(contents(c.full), c.text);
        // full_path must give the normal form of the absolute name each relative one stands for.
        EXPECT_EQ(fs::path(veld::files::full_path(c.name)), fs::path(c.full).lexically_normal());
    }
    EXPECT_EQ(leftovers(), 0u);
}

// A failed save tells why, in the system's error code.
TEST_F(Files, FailedSaveGivesTheSystemsReason) {
    struct Case {
        const char* what;
        std::string name;
        int error;
    };
    const Case cases[] = {
        {"missing folder", path(u8"no-such-folder/settings.cfg"), ERROR_PATH_NOT_FOUND},
        {"relative, missing folder", "no-such-folder\\settings.cfg", ERROR_PATH_NOT_FOUND},
        {"empty name", "", ERROR_INVALID_NAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // error starts at 0, so each case proves the failure wrote the system's code; a relative
        // name with a missing folder must give the same code as an absolute one.
        int error = 0;
        EXPECT_EQ(veld::files::replace_file(c.name.c_str(), "x", &error), SaveOutcome::Failed);
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(Files, SaveLeavesWhatIsNotOursAlone) {
    const std::string locked = path(u8"locked.cfg");
    write(locked, "keep\n");
    const std::wstring wide = (dir_.path() / "locked.cfg").wstring();
    ASSERT_NE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY), 0);
    // LeftAlone is for a target that exists but may not be replaced; the read-only file keeps its
    // text.
    EXPECT_EQ(veld::files::replace_file(locked.c_str(), "new\n"), SaveOutcome::LeftAlone);
    EXPECT_EQ(contents(locked), "keep\n");
    // The flag is cleared at once, so the file does not stay read-only in the test's folder.
    ASSERT_NE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL), 0);

    fs::create_directory(dir_.path() / "settings-folder");
    // A folder at the target's name is also LeftAlone and stays a folder.
    EXPECT_EQ(veld::files::replace_file(path(u8"settings-folder").c_str(), "x"),
              SaveOutcome::LeftAlone);
    EXPECT_TRUE(fs::is_directory(dir_.path() / "settings-folder"));

    // A path that cannot be reached, or no name at all, is Failed instead.
    EXPECT_EQ(veld::files::replace_file(path(u8"no-such-folder/settings.cfg").c_str(), "x"),
              SaveOutcome::Failed);
    EXPECT_EQ(veld::files::replace_file("", "x"), SaveOutcome::Failed);
    EXPECT_EQ(leftovers(), 0u);
}

TEST_F(Files, CopiesOfSavesCutShortGoAndNothingElseDoes) {
    const std::string target = path(u8"settings.cfg");
    write(target, "kept\n");
    // A copy carries the target's full name followed by ".new-"; only the copies of settings.cfg
    // may go, not another file's copy, and not a folder, even one named like a copy.
    write(path(u8"settings.cfg.new-12-abc-0"), "half");
    write(path(u8"notes.txt.new-12-abc-0"), "another file's");
    fs::create_directory(dir_.path() / "settings.cfg.new-folder");
    // A save still under way in another copy holds its file open without sharing it.
    const std::wstring running = (dir_.path() / "settings.cfg.new-99-def-0").wstring();
    // Share mode 0 opens the copy exclusively, as a save still running would hold it, so the
    // clean-up must skip it while this handle is open.
    const HANDLE held = CreateFileW(running.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    veld::files::remove_unfinished_copies(target.c_str());

    EXPECT_FALSE(fs::exists(dir_.path() / "settings.cfg.new-12-abc-0"));
    EXPECT_TRUE(fs::exists(dir_.path() / "settings.cfg.new-99-def-0")) << "a save under way";
    EXPECT_TRUE(fs::exists(dir_.path() / "notes.txt.new-12-abc-0"));
    EXPECT_TRUE(fs::is_directory(dir_.path() / "settings.cfg.new-folder"));
    // The target itself is never touched by the clean-up.
    EXPECT_EQ(contents(target), "kept\n");
    ASSERT_NE(CloseHandle(held), 0);
    // With the handle closed, the same call now removes that copy too.
    veld::files::remove_unfinished_copies(target.c_str());
    EXPECT_FALSE(fs::exists(dir_.path() / "settings.cfg.new-99-def-0")) << "once it is let go";
}

}  // namespace
