// veld_soak [SECONDS [SEED]]: one soak run of the program on virtual time (see soak_run.h).
// Prints its figures as one line of name=value pairs and exits 0 only when no check found a
// wrong board shown as good, the program left with status 0 and no descriptor was left open.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/soak/soak_run.h"

namespace {

bool parse_number(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0' && out > 0.0;
}

bool parse_seed(const char* text, unsigned long long& out) {
    char* end = nullptr;
    out = std::strtoull(text, &end, 10);
    return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char* argv[]) {
    double seconds = 1000.0;
    unsigned long long seed = 1;
    if (argc > 3 || (argc > 1 && !parse_number(argv[1], seconds)) ||
        (argc > 2 && !parse_seed(argv[2], seed))) {
        std::fprintf(stderr, "usage: %s [VIRTUAL_SECONDS [SEED]]\n", argv[0]);
        return 2;
    }
    const veld::soak::SoakFigures f = veld::soak::run_soak(seconds, seed);
    std::printf(
        "soak seed=%llu virtual_s=%.1f episodes=%llu actions=%llu plug_events=%llu "
        "bridge_changes=%llu faults_armed=%llu faults_fired=%llu bridge_calls=%llu checks=%llu "
        "shown_good=%llu shown_not_good=%llu not_good_with_board=%llu wrong_shown_good=%llu "
        "exit=%d fds=%ld->%ld rss_kib=%ld->%ld debug_log_bytes=%llu popups=%llu\n",
        seed, f.virtualSeconds, static_cast<unsigned long long>(f.episodes),
        static_cast<unsigned long long>(f.actions), static_cast<unsigned long long>(f.plugEvents),
        static_cast<unsigned long long>(f.bridgeChanges),
        static_cast<unsigned long long>(f.faultsArmed),
        static_cast<unsigned long long>(f.faultsFired),
        static_cast<unsigned long long>(f.bridgeCalls), static_cast<unsigned long long>(f.checks),
        static_cast<unsigned long long>(f.shownGood),
        static_cast<unsigned long long>(f.shownNotGood),
        static_cast<unsigned long long>(f.notGoodWithBoard),
        static_cast<unsigned long long>(f.wrongShownGood), f.exitStatus, f.fdsAfterWarmUp,
        f.fdsAtEnd, f.rssKiBAfterWarmUp, f.rssKiBAtEnd,
        static_cast<unsigned long long>(f.debugLogBytes),
        static_cast<unsigned long long>(f.popups));
    if (!f.firstWrong.empty())
        std::printf("first wrong board shown as good %s\n", f.firstWrong.c_str());
    const bool checked = f.checks > 0 && f.virtualSeconds >= seconds;
    const bool fdsFlat = f.fdsAfterWarmUp >= 0 && f.fdsAtEnd <= f.fdsAfterWarmUp;
    if (!checked)
        std::printf("the run ended before its time\n");
    if (!fdsFlat)
        std::printf("descriptors grew\n");
    return f.wrongShownGood == 0 && f.exitStatus == 0 && checked && fdsFlat ? 0 : 1;
}
