#pragma once
// What every scenario test needs of its process: a temporary working directory of its own
// (the program reads and writes settings.cfg there) and a look at what it prints.

#include <filesystem>
#include <functional>
#include <string>

namespace veld::test {

/// Makes a fresh temporary directory the working directory; on destruction goes back to the
/// previous one and removes the directory with everything in it.
class ScopedWorkDir {
  public:
    /// @param prefix start of the directory's name under the system's temporary directory.
    explicit ScopedWorkDir(const char* prefix);
    ~ScopedWorkDir();
    ScopedWorkDir(const ScopedWorkDir&) = delete;
    ScopedWorkDir& operator=(const ScopedWorkDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    /// False when the directory could not be made; the working directory is then unchanged.
    [[nodiscard]] bool ok() const { return !path_.empty(); }

  private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

/// Runs @p action and @return what it printed on the standard output.
std::string capture_stdout(const std::function<void()>& action);

}  // namespace veld::test
