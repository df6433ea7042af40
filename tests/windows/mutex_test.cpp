// The single-instance guard on Windows: the named kernel mutex.
#include <gtest/gtest.h>

#include <string>

#include "platform/instance/single_instance.h"
#include "tests/support/test_process.h"

namespace {

// Every test uses this name, so their guards meet unless the lock directory differs.
constexpr const char* kName = "com_torvelik_apps_5170-EV";

class Mutex : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        // The lock directory decides which guards meet, as GuardsOfOtherScopesDoNotMeet shows;
        // TearDown passes nullptr after each test.
        veld::instance::set_lock_directory(dir_.path().string().c_str());
    }
    void TearDown() override { veld::instance::set_lock_directory(nullptr); }
    veld::test::ScopedWorkDir dir_{"veld-mutex"};
};

TEST_F(Mutex, SecondCreateSeesTheFirstUntilItIsClosed) {
    // The second argument asks for initial ownership; the first create of a name reports
    // ERROR_SUCCESS, and any later one ERROR_ALREADY_EXISTS while the first is open.
    HANDLE first = CreateMutexA(nullptr, 1, kName);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    HANDLE second = CreateMutexA(nullptr, 1, kName);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_NE(CloseHandle(second), 0);

    // Releasing and then closing the only handle left lets the next create start fresh.
    EXPECT_NE(ReleaseMutex(first), 0);
    EXPECT_NE(CloseHandle(first), 0);
    HANDLE again = CreateMutexA(nullptr, 1, kName);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "a closed guard leaves nothing behind";
    EXPECT_NE(CloseHandle(again), 0);
}

TEST_F(Mutex, GuardsOfOtherScopesDoNotMeet) {
    HANDLE mine = CreateMutexA(nullptr, 1, kName);
    ASSERT_NE(mine, nullptr);
    veld::test::ScopedWorkDir other("veld-mutex-other");
    // Same name, other lock directory: the create succeeds as though the name were unused.
    veld::instance::set_lock_directory(other.path().string().c_str());
    HANDLE theirs = CreateMutexA(nullptr, 1, kName);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_NE(CloseHandle(theirs), 0);
    EXPECT_NE(CloseHandle(mine), 0);
}

TEST_F(Mutex, FrontRequestsOfAGuardMeetOnlyItsHolder) {
    HANDLE running = CreateMutexA(nullptr, 1, kName);
    ASSERT_NE(running, nullptr);
    HANDLE second = CreateMutexA(nullptr, 1, kName);
    ASSERT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Every handle on one guard gets the same nonzero message, a guard of another name gets a
    // different one, and a closed handle gets 0.
    const unsigned message = veld::instance::front_request_message(running);
    EXPECT_NE(message, 0u);
    EXPECT_EQ(veld::instance::front_request_message(second), message);
    EXPECT_TRUE(veld::instance::ask_for_front(second));

    // A name that differs from kName only by a suffix belongs to another program.
    HANDLE other = CreateMutexA(nullptr, 1, "com_torvelik_apps_5170-EV.sim");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(veld::instance::front_request_message(other), message) << "another program's";
    EXPECT_NE(CloseHandle(other), 0);
    EXPECT_NE(CloseHandle(second), 0);
    EXPECT_NE(CloseHandle(running), 0);
    EXPECT_EQ(veld::instance::front_request_message(running), 0u) << "closed";
}

TEST_F(Mutex, RefusesWhatIsNoName) {
    // Names of 65 characters are refused, as are empty names, either slash and a Global prefix;
    // each refusal must leave a guard_failure text.
    const std::string long_name(65, 'a');
    for (const char* name : {"", "a/b", "a\\b", "Global\\x", long_name.c_str()}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CreateMutexA(nullptr, 1, name), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
        EXPECT_FALSE(veld::instance::guard_failure().empty());
    }
    // A null handle is refused by release and close alike.
    EXPECT_EQ(ReleaseMutex(nullptr), 0);
    EXPECT_EQ(CloseHandle(nullptr), 0);
}

}  // namespace
