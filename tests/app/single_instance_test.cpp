#include "platform/instance/single_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr const char* kName = "com_torvelik_apps_5170-EV";

class SingleInstance : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/veld-instance-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        veld::instance::set_lock_directory(directory_.c_str());
    }
    void TearDown() override {
        veld::instance::set_lock_directory(nullptr);
        std::filesystem::remove_all(directory_);
    }
    std::string lock_path() const { return directory_ + "/" + kName + ".lock"; }
    std::string directory_;
};

TEST_F(SingleInstance, SecondHolderLearnsTheGuardExists) {
    HANDLE first = CreateMutexA(nullptr, 1, kName);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    HANDLE second = CreateMutexA(nullptr, 1, kName);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ReleaseMutex(second), 0) << "the second handle never held the guard";
    EXPECT_NE(CloseHandle(second), 0);

    EXPECT_NE(ReleaseMutex(first), 0);
    EXPECT_NE(CloseHandle(first), 0);

    HANDLE third = CreateMutexA(nullptr, 1, kName);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_NE(CloseHandle(third), 0);
}

TEST_F(SingleInstance, LockFileIsPrivate) {
    HANDLE guard = CreateMutexA(nullptr, 1, kName);
    ASSERT_NE(guard, nullptr);
    struct stat st {};
    ASSERT_EQ(lstat(lock_path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(CloseHandle(guard), 0);
}

TEST_F(SingleInstance, PlantedLinkIsNeverFollowed) {
    const std::string target = directory_ + "/victim";
    { std::ofstream(target) << "keep"; }
    ASSERT_EQ(symlink(target.c_str(), lock_path().c_str()), 0);

    EXPECT_EQ(CreateMutexA(nullptr, 1, kName), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    std::ifstream in(target);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "keep");
}

TEST_F(SingleInstance, CrashedHolderLeavesNoStaleGuard) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HANDLE held = CreateMutexA(nullptr, 1, kName);
        // Ends without releasing or closing, as a crash would.
        _exit(held != nullptr && GetLastError() == ERROR_SUCCESS ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    HANDLE guard = CreateMutexA(nullptr, 1, kName);
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_NE(CloseHandle(guard), 0);
}

TEST_F(SingleInstance, RefusesBadNamesAndHandles) {
    for (const char* name : {"", "../escape", "a/b", ".hidden", "white space"}) {
        EXPECT_EQ(CreateMutexA(nullptr, 1, name), nullptr) << name;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME) << name;
    }
    EXPECT_EQ(CreateMutexA(nullptr, 1, std::string(65, 'a').c_str()), nullptr);
    int notAHandle = 0;
    EXPECT_EQ(ReleaseMutex(&notAHandle), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(CloseHandle(nullptr), 0);
}

}  // namespace
