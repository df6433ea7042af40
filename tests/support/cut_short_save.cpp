#include "tests/support/cut_short_save.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "platform/files/replace_file.h"

namespace veld::test {
namespace {

/// Longer than the file size limit allows: the save stops partway through its write.
constexpr const char* kText = "VELD_5170-EV_ConfigData V1.0.0\nDATA_SELECT 1\n";
constexpr rlim_t kFileSizeLimit = 8;

int g_heldFd = -1;  ///< in the child: where it says that it holds

extern "C" void hold_inside_the_save(int) {
    const char byte = 1;
    static_cast<void>(write(g_heldFd, &byte, 1));  // the parent's read fails otherwise
    for (;;)
        pause();
}

[[noreturn]] void save_in_child(const std::string& path, CutShortSave::Ending ending, int told,
                                pid_t parent) {
    // A held save ends with the test, however the test ends.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
        _exit(2);
    g_heldFd = told;
    struct sigaction action {};
    action.sa_handler = ending == CutShortSave::Ending::Held ? &hold_inside_the_save : SIG_DFL;
    sigemptyset(&action.sa_mask);
    // No core file beside the copy: the folder is what the tests look at.
    const rlimit noCore{0, 0};
    rlimit size{};
    if (sigaction(SIGXFSZ, &action, nullptr) != 0 || setrlimit(RLIMIT_CORE, &noCore) != 0 ||
        getrlimit(RLIMIT_FSIZE, &size) != 0)
        _exit(2);
    size.rlim_cur = kFileSizeLimit;
    if (setrlimit(RLIMIT_FSIZE, &size) != 0)
        _exit(2);
    static_cast<void>(veld::files::replace_file(path.c_str(), kText));
    _exit(1);  // the save went past the limit without being stopped
}

}  // namespace

CutShortSave::CutShortSave(const std::string& path, Ending ending) {
    int told[2];
    if (pipe2(told, O_CLOEXEC) != 0)
        return;
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0)
        save_in_child(path, ending, told[1], parent);
    close(told[1]);
    if (pid_ > 0 && ending == Ending::Killed) {
        int status = 0;
        ok_ =
            waitpid(pid_, &status, 0) == pid_ && WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
        pid_ = -1;
    } else if (pid_ > 0) {
        char byte = 0;
        ok_ = read(told[0], &byte, 1) == 1;
    }
    close(told[0]);
}

CutShortSave::~CutShortSave() {
    end();
}

void CutShortSave::end() {
    if (pid_ <= 0)
        return;
    kill(pid_, SIGKILL);
    int status = 0;
    static_cast<void>(waitpid(pid_, &status, 0));  // reaped; how it ended is known
    pid_ = -1;
}

}  // namespace veld::test
