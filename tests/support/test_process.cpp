#include "tests/support/test_process.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#ifdef _WIN32
#include <process.h>
#endif

#include <cstdio>
#include <system_error>

namespace veld::test {

namespace {

#ifdef _WIN32
/// Windows has no mkdtemp: names are tried until one is new (create_directory fails on an
/// existing one).
bool make_fresh_directory(std::string& pattern) {
    const std::string stem = pattern.substr(0, pattern.size() - 6);
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%06x",
                      (static_cast<unsigned>(_getpid()) * 7919u + ++counter) & 0xFFFFFFu);
        std::error_code error;
        if (std::filesystem::create_directory(stem + suffix, error)) {
            pattern = stem + suffix;
            return true;
        }
    }
    return false;
}
#else
bool make_fresh_directory(std::string& pattern) {
    return mkdtemp(pattern.data()) != nullptr;
}
#endif

}  // namespace

ScopedWorkDir::ScopedWorkDir(const char* prefix) : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
    if (!make_fresh_directory(pattern))
        return;
    path_ = pattern;
    std::filesystem::current_path(path_);
}

ScopedWorkDir::~ScopedWorkDir() {
    if (path_.empty())
        return;
    // Nothing is left to report to at this point: a directory that will not go stays behind.
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string capture_stdout(const std::function<void()>& action) {
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    action();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

}  // namespace veld::test
