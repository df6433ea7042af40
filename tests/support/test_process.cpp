#include "tests/support/test_process.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <system_error>

namespace veld::test {

ScopedWorkDir::ScopedWorkDir(const char* prefix) : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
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
