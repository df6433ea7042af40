#include "platform/instance/single_instance.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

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

/// Another user's id: files are handed to it where the tests run as the superuser.
constexpr uid_t kOtherUser = 65534;

/// @return true when files can be handed to another user here (the tests run as root in CI).
bool can_hand_to_others() {
    return geteuid() == 0;
}

/// What may stand under the lock's name in a private folder, put there by the user or a
/// program of theirs, and how the guard names it.
struct ForeignEntry {
    const char* what;
    std::function<void(const std::string&)> plant;
    const char* why;
};

const ForeignEntry kForeignEntries[] = {
    {"link", [](const std::string& p) { ASSERT_EQ(symlink("/etc/passwd", p.c_str()), 0); },
     " is a link"},
    {"FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
     " is not a regular file"},
    {"folder", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); },
     "Is a directory"},
    {"another user's file",
     [](const std::string& p) {
         std::ofstream(p) << "";
         ASSERT_EQ(chown(p.c_str(), kOtherUser, kOtherUser), 0);
     },
     " belongs to another user"},
};

bool plantable(const ForeignEntry& e) {
    return std::string(e.what) != "another user's file" || can_hand_to_others();
}

TEST_F(SingleInstance, LockNameTakenByAnythingButAFileOfOursIsRefusedAndSaid) {
    for (const ForeignEntry& e : kForeignEntries) {
        SCOPED_TRACE(e.what);
        if (!plantable(e))
            continue;
        std::filesystem::remove_all(lock_path());
        e.plant(lock_path());
        EXPECT_EQ(CreateMutexA(nullptr, 1, kName), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        EXPECT_THAT(veld::instance::guard_failure(),
                    testing::AllOf(testing::StartsWith("the lock " + lock_path()),
                                   testing::HasSubstr(e.why)));
    }
}

TEST_F(SingleInstance, FolderThatIsNotPrivateIsRefused) {
    struct Case {
        const char* what;
        std::function<std::string()> make;  ///< @return the folder to use
        const char* why;
    };
    const Case cases[] = {
        {"others may write",
         [this] {
             const std::string d = directory_ + "/open";
             EXPECT_EQ(mkdir(d.c_str(), 0700), 0);
             EXPECT_EQ(chmod(d.c_str(), 01777), 0);
             return d;
         },
         "others may write to it"},
        {"a link to a private folder",
         [this] {
             const std::string d = directory_ + "/link";
             EXPECT_EQ(symlink(directory_.c_str(), d.c_str()), 0);
             return d;
         },
         "a link"},
        {"a file",
         [this] {
             const std::string d = directory_ + "/file";
             std::ofstream(d) << "";
             return d;
         },
         "not a folder"},
        {"another user's folder",
         [this] {
             const std::string d = directory_ + "/theirs";
             EXPECT_EQ(mkdir(d.c_str(), 0700), 0);
             EXPECT_EQ(chown(d.c_str(), kOtherUser, kOtherUser), 0);
             return d;
         },
         "belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "another user's folder" && !can_hand_to_others())
            continue;
        const std::string folder = c.make();
        veld::instance::set_lock_directory(folder.c_str());
        EXPECT_EQ(CreateMutexA(nullptr, 1, kName), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
        EXPECT_EQ(veld::instance::guard_failure(), folder + ": " + c.why);
    }
}

/// The places of the lock under a temporary root: a runtime folder, /run/user/<uid> and a
/// home, each made or spoiled by the test.
class LockPlaces : public SingleInstance {
  protected:
    void SetUp() override {
        SingleInstance::SetUp();
        veld::instance::set_lock_directory(nullptr);
        places_.runtimeDir = directory_ + "/xdg";
        places_.runUserDir = directory_ + "/run-user";
        places_.home = directory_ + "/home";
        ASSERT_EQ(mkdir(places_.home.c_str(), 0755), 0);
    }
    void TearDown() override {
        veld::instance::set_lock_places(nullptr);
        SingleInstance::TearDown();
    }
    /// @return the folder whose lock file the guard holds, or "" when none was taken.
    std::string taken() {
        veld::instance::set_lock_places(&places_);
        HANDLE guard = CreateMutexA(nullptr, 1, kName);
        if (guard == nullptr)
            return {};
        std::string where = "?";
        for (const std::string& d : {places_.runtimeDir.value_or(""), places_.runUserDir,
                                     places_.home + "/.cache/veld5170"}) {
            // A link to another place shows that place's lock: it is not where the lock is.
            if (!std::filesystem::is_symlink(d) && held_in(d)) {
                where = d;
                break;
            }
        }
        EXPECT_NE(CloseHandle(guard), 0);
        return where;
    }
    /// @return true when the lock file in @p folder is locked: a lock of its own on another
    /// open of the file is then refused, even in this process.
    static bool held_in(const std::string& folder) {
        const std::string file = folder + "/" + kName + ".lock";
        const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat st {};
        const bool held = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                          flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        close(fd);
        return held;
    }
    veld::instance::LockPlaces places_;
};

TEST_F(LockPlaces, RuntimeFolderFirstThenRunUserThenTheHome) {
    ASSERT_EQ(mkdir(places_.runtimeDir->c_str(), 0700), 0);
    ASSERT_EQ(mkdir(places_.runUserDir.c_str(), 0700), 0);
    EXPECT_EQ(taken(), *places_.runtimeDir);

    places_.runtimeDir.reset();  // XDG_RUNTIME_DIR unset
    EXPECT_EQ(taken(), places_.runUserDir);

    std::filesystem::remove_all(places_.runUserDir);
    EXPECT_EQ(taken(), places_.home + "/.cache/veld5170");
    struct stat st {};
    ASSERT_EQ(lstat((places_.home + "/.cache/veld5170").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "made private";
}

TEST_F(LockPlaces, HostileRuntimeFoldersArePassedOver) {
    ASSERT_EQ(mkdir(places_.runUserDir.c_str(), 0700), 0);
    // A shared folder such as /tmp, a relative path, a link to a folder of ours.
    for (const std::string& runtime :
         {std::string("/tmp"), std::string("relative/dir"), directory_ + "/xdg-link"}) {
        SCOPED_TRACE(runtime);
        if (runtime == directory_ + "/xdg-link") {
            ASSERT_EQ(symlink(places_.runUserDir.c_str(), runtime.c_str()), 0);
        }
        places_.runtimeDir = runtime;
        EXPECT_EQ(taken(), places_.runUserDir);
    }
    if (can_hand_to_others()) {
        // Another user squats the runtime folder's name and /run/user/<uid> is absent.
        places_.runtimeDir = directory_ + "/squatted";
        ASSERT_EQ(mkdir(places_.runtimeDir->c_str(), 0700), 0);
        ASSERT_EQ(chown(places_.runtimeDir->c_str(), kOtherUser, kOtherUser), 0);
        std::filesystem::remove_all(places_.runUserDir);
        EXPECT_EQ(taken(), places_.home + "/.cache/veld5170");
    }
}

TEST_F(LockPlaces, NoSafePlaceGivesNoHandleAndSaysWhy) {
    // No runtime folder, no /run/user/<uid>, and the home's folder is squatted.
    places_.runtimeDir.reset();
    const std::string own = places_.home + "/.cache/veld5170";
    ASSERT_TRUE(std::filesystem::create_directories(own));
    ASSERT_EQ(chmod(own.c_str(), 0777), 0);
    EXPECT_EQ(taken(), "");
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    const std::string& why = veld::instance::guard_failure();
    EXPECT_THAT(why, testing::StartsWith("no private folder for its lock ("));
    EXPECT_THAT(why, testing::HasSubstr(places_.runUserDir + ": No such file or directory"));
    EXPECT_THAT(why, testing::HasSubstr(own + ": others may write to it"));

    places_.home.clear();
    EXPECT_EQ(taken(), "");
    EXPECT_THAT(veld::instance::guard_failure(), testing::HasSubstr("no home folder"));
}

TEST_F(LockPlaces, ForeignEntryUnderTheLocksNameMovesTheLockToTheNextPlace) {
    ASSERT_EQ(mkdir(places_.runtimeDir->c_str(), 0700), 0);
    ASSERT_EQ(mkdir(places_.runUserDir.c_str(), 0700), 0);
    const std::string entry = *places_.runtimeDir + "/" + kName + ".lock";
    for (const ForeignEntry& e : kForeignEntries) {
        SCOPED_TRACE(e.what);
        if (!plantable(e))
            continue;
        std::filesystem::remove_all(entry);
        e.plant(entry);
        EXPECT_EQ(taken(), places_.runUserDir);
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(entry)))
            << "what stood there is not ours to remove";
    }
}

// Whatever comes and goes under the lock's name in one place, a second copy never runs beside
// the first: a copy that passed over a place where a foreign entry stood meets the next copy in
// the other places once the entry has gone, and so does a copy whose own lock file was
// replaced behind its back.
TEST_F(LockPlaces, EntryThatComesOrGoesInOnePlaceNeverLetsTwoCopiesRun) {
    ASSERT_EQ(mkdir(places_.runtimeDir->c_str(), 0700), 0);
    ASSERT_EQ(mkdir(places_.runUserDir.c_str(), 0700), 0);
    veld::instance::set_lock_places(&places_);
    const std::string entry = *places_.runtimeDir + "/" + kName + ".lock";
    struct Variant {
        std::string what;
        std::function<void()> beforeFirst;   ///< what the first copy meets
        std::function<void()> beforeSecond;  ///< what is done before the second start
    };
    std::vector<Variant> variants;
    for (const ForeignEntry& e : kForeignEntries) {
        if (!plantable(e))
            continue;
        variants.push_back({std::string(e.what) + " removed", [&entry, &e] { e.plant(entry); },
                            [&entry] { std::filesystem::remove_all(entry); }});
    }
    variants.push_back({"the running copy's lock file replaced", [] {},
                        [&entry] {
                            const std::string fresh = entry + ".new";
                            { std::ofstream(fresh) << ""; }
                            ASSERT_EQ(rename(fresh.c_str(), entry.c_str()), 0);
                        }});
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.what);
        std::filesystem::remove_all(entry);
        v.beforeFirst();
        HANDLE first = CreateMutexA(nullptr, 1, kName);
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(GetLastError(), ERROR_SUCCESS);
        v.beforeSecond();

        HANDLE second = CreateMutexA(nullptr, 1, kName);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS) << "a second copy would run";
        EXPECT_NE(CloseHandle(second), 0);
        EXPECT_NE(CloseHandle(first), 0);

        // The first copy gone, the next one runs.
        HANDLE next = CreateMutexA(nullptr, 1, kName);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        EXPECT_NE(CloseHandle(next), 0);
    }
}

TEST_F(LockPlaces, ForeignEntriesInEveryPlaceLeaveNoHandleAndSayWhatStandsWhere) {
    // The usual desktop: XDG_RUNTIME_DIR is /run/user/<uid>; that folder is tried once.
    places_.runtimeDir = places_.runUserDir;
    ASSERT_EQ(mkdir(places_.runUserDir.c_str(), 0700), 0);
    const std::string own = places_.home + "/.cache/veld5170";
    ASSERT_TRUE(std::filesystem::create_directories(own));
    ASSERT_EQ(chmod(own.c_str(), 0700), 0);
    const std::string file = std::string("/") + kName + ".lock";
    ASSERT_EQ(symlink("/etc/passwd", (places_.runUserDir + file).c_str()), 0);
    ASSERT_EQ(mkfifo((own + file).c_str(), 0600), 0);

    EXPECT_EQ(taken(), "");
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(veld::instance::guard_failure(),
              "no safe place for its lock (the lock " + places_.runUserDir + file +
                  " is a link; the lock " + own + file + " is not a regular file)");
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

// A second start brings the running copy to the front: the copy that holds the guard takes
// requests through a socket beside its lock, which only the user's own programs reach.
class FrontRequests : public SingleInstance {
  protected:
    std::string socket_path() const { return directory_ + "/" + kName + ".front"; }
    /// @return true when a request waits on @p fd within a second.
    static bool request_waits(int fd) {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, 1000) == 1;
    }
    /// Sends @p text to the socket as any program of the user could.
    void send_raw(const std::string& text) const {
        const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(socket_path().size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, socket_path().c_str());
        EXPECT_EQ(sendto(fd, text.data(), text.size(), 0,
                         reinterpret_cast<const sockaddr*>(&address), sizeof address),
                  static_cast<ssize_t>(text.size()));
        close(fd);
    }
};

TEST_F(FrontRequests, SecondCopysRequestReachesTheHolderOnce) {
    HANDLE running = CreateMutexA(nullptr, 1, kName);
    ASSERT_NE(running, nullptr);
    const int fd = veld::instance::listen_for_front_requests(running);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(veld::instance::listen_for_front_requests(running), fd) << "one socket per guard";
    struct stat st {};
    ASSERT_EQ(lstat(socket_path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    HANDLE second = CreateMutexA(nullptr, 1, kName);
    ASSERT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(veld::instance::listen_for_front_requests(second), -1) << "it holds no lock";
    // Two starts in a row bring the window forward; the requests are taken together.
    EXPECT_TRUE(veld::instance::ask_for_front(second));
    EXPECT_TRUE(veld::instance::ask_for_front(second));
    ASSERT_TRUE(request_waits(fd));
    EXPECT_TRUE(veld::instance::take_front_requests(fd));
    EXPECT_FALSE(veld::instance::take_front_requests(fd)) << "taken already";
    EXPECT_NE(CloseHandle(second), 0);

    // Other datagrams (longer, shorter, empty) ask for nothing.
    for (const std::string& text :
         {std::string("frontfront"), std::string("fron"), std::string(), std::string(4096, 'x')}) {
        send_raw(text);
        ASSERT_TRUE(request_waits(fd));
        EXPECT_FALSE(veld::instance::take_front_requests(fd)) << "'" << text.substr(0, 12) << "'";
    }

    // Leaving removes the socket: a later copy finds no one to ask and starts.
    EXPECT_NE(CloseHandle(running), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(socket_path())));
}

TEST_F(FrontRequests, WithNoOneListeningTheAskFails) {
    // A running copy that takes no requests (the socket could not be made).
    HANDLE running = CreateMutexA(nullptr, 1, kName);
    ASSERT_NE(running, nullptr);
    HANDLE second = CreateMutexA(nullptr, 1, kName);
    ASSERT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(veld::instance::ask_for_front(second));
    EXPECT_NE(CloseHandle(second), 0);
    EXPECT_NE(CloseHandle(running), 0);
}

TEST_F(FrontRequests, SocketLeftByACrashIsReplacedAnythingElseIsLeftAlone) {
    // A crashed copy leaves its socket's name behind.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HANDLE held = CreateMutexA(nullptr, 1, kName);
        _exit(held != nullptr && veld::instance::listen_for_front_requests(held) >= 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(socket_path())));

    HANDLE running = CreateMutexA(nullptr, 1, kName);
    ASSERT_EQ(GetLastError(), ERROR_SUCCESS);
    const int fd = veld::instance::listen_for_front_requests(running);
    ASSERT_GE(fd, 0);
    HANDLE second = CreateMutexA(nullptr, 1, kName);
    EXPECT_TRUE(veld::instance::ask_for_front(second));
    ASSERT_TRUE(request_waits(fd));
    EXPECT_TRUE(veld::instance::take_front_requests(fd));
    EXPECT_NE(CloseHandle(second), 0);
    EXPECT_NE(CloseHandle(running), 0);

    // Under the name stands what the user put there: a file, a link. It stays; the guard
    // holds all the same, without requests.
    for (const ForeignEntry& e : kForeignEntries) {
        SCOPED_TRACE(e.what);
        if (!plantable(e))
            continue;
        std::filesystem::remove_all(socket_path());
        e.plant(socket_path());
        HANDLE guard = CreateMutexA(nullptr, 1, kName);
        ASSERT_EQ(GetLastError(), ERROR_SUCCESS);
        EXPECT_EQ(veld::instance::listen_for_front_requests(guard), -1);
        EXPECT_NE(CloseHandle(guard), 0);
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(socket_path())));
    }
}

}  // namespace
