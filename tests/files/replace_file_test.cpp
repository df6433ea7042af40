// What saves that were cut short leave behind, and which of it the next start removes.
#include "platform/files/replace_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/support/cut_short_save.h"

namespace {

namespace fs = std::filesystem;
using veld::test::CutShortSave;

// Each test gets its own new temporary folder, where the saves it makes leave their copies.
class UnfinishedCopies : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "veld-save-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    /// @return the names in @p folder that a save's copy of "@p file" has.
    static std::set<std::string> copies(const fs::path& folder, const std::string& file) {
        std::set<std::string> names;
        // A copy is known only by the prefix of the file's name followed by ".new-". Whatever
        // comes after the prefix is not checked.
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().starts_with(file + ".new-"))
                names.insert(entry.path().filename().string());
        return names;
    }
    fs::path dir_;
};

TEST_F(UnfinishedCopies, CopyOfASaveUnderWayStaysUntilItsProcessIsGone) {
    const std::string path = (dir_ / "settings.cfg").string();
    CutShortSave running(path, CutShortSave::Ending::Held);
    ASSERT_TRUE(running.ok());
    ASSERT_EQ(copies(dir_, "settings.cfg").size(), 1u);

    // The save still holds its copy, so this first clean-up has to leave the copy in place.
    veld::files::remove_unfinished_copies(path.c_str());
    EXPECT_EQ(copies(dir_, "settings.cfg").size(), 1u) << "its save still holds it";

    // Once the save has ended, nothing holds the copy, and the same clean-up now removes it.
    running.end();
    veld::files::remove_unfinished_copies(path.c_str());
    EXPECT_TRUE(copies(dir_, "settings.cfg").empty());
}

TEST_F(UnfinishedCopies, SaveThroughALinkLeavesItsCopyBesideTheLinkedFileWhenceItGoes) {
    const fs::path elsewhere = dir_ / "elsewhere";
    ASSERT_TRUE(fs::create_directory(elsewhere));
    std::ofstream(elsewhere / "veld.cfg") << "DATA_SELECT 0\n";
    fs::create_symlink(elsewhere / "veld.cfg", dir_ / "settings.cfg");
    const std::string path = (dir_ / "settings.cfg").string();
    // The save goes through the link, so its copy belongs beside the file the link points to.
    const CutShortSave killed(path, CutShortSave::Ending::Killed);
    ASSERT_TRUE(killed.ok());
    EXPECT_EQ(copies(elsewhere, "veld.cfg").size(), 1u);
    EXPECT_TRUE(copies(dir_, "settings.cfg").empty());

    // The clean-up is given only the link's path and still finds the copy in the other folder. The
    // check after the read shows that the link itself is kept.
    veld::files::remove_unfinished_copies(path.c_str());
    EXPECT_TRUE(copies(elsewhere, "veld.cfg").empty());
    std::ifstream in(elsewhere / "veld.cfg");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "DATA_SELECT 0") << "the file itself is as the cut save left it";
    EXPECT_TRUE(fs::is_symlink(dir_ / "settings.cfg"));
}

}  // namespace
