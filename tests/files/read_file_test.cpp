// Reading the files the program takes from outside: regular files only, without waiting on
// whatever else stands under the name, and never more than the limit.
#include "platform/files/read_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;
using veld::files::Overflow;
using veld::files::ReadStatus;

// Each test gets its own new folder under the system temporary directory, and everything in it is
// removed after the test.
class ReadFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp fills in the six X's in place, so the pattern has to be a writable string. A
        // null result means no folder was made, and the test stops before any case runs.
        std::string pattern = (fs::temp_directory_path() / "veld-read-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

TEST_F(ReadFile, TakesRegularFilesOnlyAndNeverWaits) {
    struct Case {
        const char* what;
        std::function<std::string()> make;  ///< @return the path to read
        ReadStatus status;
        const char* said;
    };
    // Each case makes its own name only when the loop reaches it, all inside the one folder. The
    // names f, t, l and p differ, so no case touches another case's file.
    const Case cases[] = {
        {"regular file",
         [&] {
             std::ofstream(path("f")) << "abc";
             return path("f");
         },
         ReadStatus::Ok, ""},
        {"link to a regular file",
         [&] {
             std::ofstream(path("t")) << "abc";
             // The link is to an absolute path, so it resolves from anywhere. The read has to
             // follow it and find a regular file with the same three bytes.
             EXPECT_EQ(symlink(path("t").c_str(), path("l").c_str()), 0);
             return path("l");
         },
         ReadStatus::Ok, ""},
        {"missing", [&] { return path("none"); }, ReadStatus::Missing, "does not exist"},
        {"missing folder on the way", [&] { return path("none/f"); }, ReadStatus::Missing,
         "does not exist"},
        {"folder", [&] { return dir_.string(); }, ReadStatus::NotRegular, "is not a regular file"},
        {"FIFO without a writer",
         [&] {
             // No writer ever opens this FIFO. A plain blocking open for reading would wait for
             // one and hang the test, so this case checks that the kind of file is refused without
             // waiting.
             EXPECT_EQ(mkfifo(path("p").c_str(), 0600), 0);
             return path("p");
         },
         ReadStatus::NotRegular, "is not a regular file"},
        {"device", [] { return std::string("/dev/zero"); }, ReadStatus::NotRegular,
         "is not a regular file"},
        {"empty name", [] { return std::string(); }, ReadStatus::Missing, "does not exist"},
    };
    for (const Case& c : cases) {
        // Every failure inside the loop is labelled with the case's name.
        SCOPED_TRACE(c.what);
        const std::string p = c.make();
        // The limit of 16 is above the three bytes written, so the Ok cases never reach it.
        const veld::files::ReadResult r =
            veld::files::read_regular_file(p.c_str(), 16, Overflow::Refuse);
        EXPECT_EQ(r.status, c.status);
        // A successful read is described by an empty string; each failing status has its own
        // phrase.
        EXPECT_EQ(veld::files::describe_failure(r, 16), c.said);
        if (c.status == ReadStatus::Ok) {
            EXPECT_EQ(r.text, "abc");
        }
    }
}

// With a limit of 10, sizes 9 and 10 fit and 11 is one past. Refuse gives TooLarge with empty
// text. KeepStart keeps exactly the first 10 bytes, even of 100000.
TEST_F(ReadFile, LongerThanTheLimitIsRefusedOrCut) {
    struct Case {
        std::size_t size;
        Overflow overflow;
        ReadStatus status;
        std::size_t kept;
    };
    const Case cases[] = {
        {9, Overflow::Refuse, ReadStatus::Ok, 9},
        {10, Overflow::Refuse, ReadStatus::Ok, 10},
        {11, Overflow::Refuse, ReadStatus::TooLarge, 0},
        {11, Overflow::KeepStart, ReadStatus::Ok, 10},
        {100000, Overflow::KeepStart, ReadStatus::Ok, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Truncating means the file holds exactly this case's bytes, with nothing left from a
        // longer earlier case.
        std::ofstream(path("f"), std::ios::trunc) << std::string(c.size, 'x');
        const veld::files::ReadResult r =
            veld::files::read_regular_file(path("f").c_str(), 10, c.overflow);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.text, std::string(c.kept, 'x'));
    }
    // After the loop the file still holds the last case's 100000 bytes, so a refused read names
    // the limit in its message.
    EXPECT_EQ(veld::files::describe_failure(
                  veld::files::read_regular_file(path("f").c_str(), 10, Overflow::Refuse), 10),
              "is larger than 10 bytes");
}

// The buffer follows what the file holds: a file that says it is empty but is not (the
// kernel's own files under /proc) is still read whole, up to the limit.
TEST_F(ReadFile, ReadsWhatTheFileHoldsWhateverItsStatedSize) {
    // The content is far larger than any small fixed first buffer, so the whole text only comes
    // back if the buffer grows as the bytes arrive.
    std::ofstream(path("big"), std::ios::trunc) << std::string(100000, 'y');
    const veld::files::ReadResult big =
        veld::files::read_regular_file(path("big").c_str(), 1u << 20, Overflow::Refuse);
    EXPECT_EQ(big.status, ReadStatus::Ok);
    EXPECT_EQ(big.text, std::string(100000, 'y'));

    struct stat st {};
    ASSERT_EQ(stat("/proc/self/status", &st), 0);
    // This checks that stat gives size 0 for this file, so the reads below show that a stated size
    // of 0 is not trusted.
    ASSERT_EQ(st.st_size, 0);
    const veld::files::ReadResult whole =
        veld::files::read_regular_file("/proc/self/status", 1u << 20, Overflow::Refuse);
    EXPECT_EQ(whole.status, ReadStatus::Ok);
    // rfind with a starting position of 0 only matches at the start, so this checks that the text
    // begins with "Name:".
    EXPECT_EQ(whole.text.rfind("Name:", 0), 0u);
    EXPECT_NE(whole.text.find("VmRSS:"), std::string::npos);
    const veld::files::ReadResult start =
        veld::files::read_regular_file("/proc/self/status", 16, Overflow::KeepStart);
    EXPECT_EQ(start.status, ReadStatus::Ok);
    EXPECT_EQ(start.text, whole.text.substr(0, 16));
    // Refusing the same file at 16 bytes shows that its real content is longer than 16, although
    // stat says 0.
    EXPECT_EQ(veld::files::read_regular_file("/proc/self/status", 16, Overflow::Refuse).status,
              ReadStatus::TooLarge);
}

}  // namespace
