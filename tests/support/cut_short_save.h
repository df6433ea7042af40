#pragma once
// A save of a small file cut short in another process, as a kill or a crash in the middle of
// the program's save would leave it: its temporary file written in part and never renamed.

#include <sys/types.h>
#include <string>

namespace veld::test {

class CutShortSave {
  public:
    enum class Ending {
        Killed,  ///< the process died inside the save and has been waited for
        Held,    ///< the process stays stopped inside the save until end() or destruction
    };

    /// Saves @p path with veld::files::replace_file in a child process whose file size limit
    /// stops the save at its first write: the signal that the limit raises kills it there, or
    /// holds it there.
    CutShortSave(const std::string& path, Ending ending);
    ~CutShortSave();
    CutShortSave(const CutShortSave&) = delete;
    CutShortSave& operator=(const CutShortSave&) = delete;

    /// @return true when the save stopped where it should (inside its write).
    [[nodiscard]] bool ok() const { return ok_; }
    /// Kills a held save's process and waits for it.
    void end();

  private:
    pid_t pid_ = -1;
    bool ok_ = false;
};

}  // namespace veld::test
