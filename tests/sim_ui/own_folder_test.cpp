// The training copy's own folder: where it is, and that it is made private and entered.
#include "sim/ui/own_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// XDG_DATA_HOME counts only when absolute, otherwise HOME/.local/share is used; trailing slashes
// are dropped, a root home gives no doubled slash, and with neither absolute the result is empty.
TEST(OwnFolder, PathFollowsTheDataFolderRules) {
    struct Case {
        const char* what;
        const char* xdg_data_home;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"data home set", "/d/data", "/h/u", "/d/data/veld5170-sim"},
        {"data home with a trailing slash", "/d/data/", "/h/u", "/d/data/veld5170-sim"},
        {"data home unset", nullptr, "/h/u", "/h/u/.local/share/veld5170-sim"},
        {"data home empty", "", "/h/u/", "/h/u/.local/share/veld5170-sim"},
        {"data home relative, ignored", "data", "/h/u", "/h/u/.local/share/veld5170-sim"},
        {"home is the root", nullptr, "/", "/.local/share/veld5170-sim"},
        {"neither absolute", "data", "u", ""},
        {"neither set", nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(veld::sim::own_folder_path(c.xdg_data_home, c.home), c.expected);
    }
}

class EnterOwnFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "veld-own-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, hence the writable buffer, and makes a new private
        // folder, so tests share no state.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        was_ = fs::current_path();
    }
    void TearDown() override {
        // The working folder goes back first, since the tests enter folders under root_ that are
        // about to be removed; removal errors are ignored so teardown cannot throw.
        fs::current_path(was_);
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    fs::path root_;
    fs::path was_;
};

TEST_F(EnterOwnFolder, MakesEveryMissingFolderPrivateAndWorksInIt) {
    const fs::path folder = root_ / "home" / ".local" / "share" / "veld5170-sim";
    std::string error;
    ASSERT_TRUE(veld::sim::enter_own_folder(folder.string(), error)) << error;
    EXPECT_EQ(fs::current_path(), folder);
    // root_ already existed, so these are folders the call made; masking with 07777 keeps only the
    // permission bits, which must be exactly 0700.
    for (const fs::path& made : {root_ / "home", root_ / "home" / ".local", folder}) {
        SCOPED_TRACE(made.string());
        struct stat st {};
        ASSERT_EQ(stat(made.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
    // Entered again, as at every start after the first: what it holds stays.
    std::ofstream(folder / "settings.cfg") << "kept\n";
    fs::current_path(was_);
    ASSERT_TRUE(veld::sim::enter_own_folder(folder.string(), error)) << error;
    EXPECT_EQ(fs::current_path(), folder);
    // The relative name resolves against the working folder, which shows the second call entered
    // the folder again.
    EXPECT_TRUE(fs::exists("settings.cfg"));
}

TEST_F(EnterOwnFolder, WhatCannotBeEnteredIsSaidAndTheWorkingFolderStays) {
    std::ofstream(root_ / "file") << "not a folder\n";
    struct Case {
        const char* what;
        std::string folder;
        const char* said;
    };
    const Case cases[] = {
        {"no folder found", "", "neither XDG_DATA_HOME nor HOME"},
        {"a file in the way", (root_ / "file").string(), "is not a folder"},
        {"a file above it", (root_ / "file" / "veld5170-sim").string(), "cannot make the folder"},
    };
    // Each case must return false, put the expected phrase in error and leave the working folder
    // where it was.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(veld::sim::enter_own_folder(c.folder, error));
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_EQ(fs::current_path(), was_);
    }
}

}  // namespace
