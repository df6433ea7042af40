// veld_soak [SECONDS [SEED [MODEL]]]: one soak run of the program on virtual time (see
// soak_run.h), on the hardware model named (bench_models.h), else on the seed's. Prints its
// figures as one line of name=value pairs and exits 0 only when no check found a wrong board
// shown as good, every generator reset had a cause, the program left with status 0 and no
// descriptor was left open.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "tests/soak/soak_run.h"

namespace {

// Accepts only a whole, positive number: "12.5" gives 12.5 and true, while "12s" stops at 's' and
// fails, "0" fails the sign test, and "" fails because nothing was read.
bool parse_number(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0' && out > 0.0;
}

// Reads the seed in base 10 and takes the whole text or nothing; unlike the seconds, zero is a
// valid seed.
bool parse_seed(const char* text, unsigned long long& out) {
    char* end = nullptr;
    out = std::strtoull(text, &end, 10);
    return end != text && *end == '\0';
}

}  // namespace

// Exits 2 on bad arguments and 1 on a failed run, so a caller can tell the two apart.
int main(int argc, char* argv[]) {
    double seconds = 1000.0;
    unsigned long long seed = 1;
    std::optional<veld::soak::Model> model;
    // The tests run left to right and stop at the first failure. The model is assigned only when a
    // fourth argument exists, and a name model_named does not know leaves it empty, which counts
    // as a usage error.
    if (argc > 4 || (argc > 1 && !parse_number(argv[1], seconds)) ||
        (argc > 2 && !parse_seed(argv[2], seed)) ||
        (argc > 3 && !(model = veld::soak::model_named(argv[3])))) {
        std::fprintf(stderr, "usage: %s [VIRTUAL_SECONDS [SEED [MODEL]]]\nmodels:", argv[0]);
        for (const veld::soak::Model m : veld::soak::kModels)
            std::fprintf(stderr, " %s", veld::soak::model_name(m));
        std::fprintf(stderr, "\n");
        return 2;
    }
    // With no model named, the seed chooses one, so a seed alone reproduces a whole run.
    const veld::soak::SoakFigures f =
        veld::soak::run_soak(seconds, seed, model.value_or(veld::soak::model_of_seed(seed)));
    using ull = unsigned long long;
    std::printf(
        "soak seed=%llu model=%s virtual_s=%.1f episodes=%llu actions=%llu plug_events=%llu "
        "bridge_changes=%llu decoys=%llu switch_cuts=%llu model_events=%llu faults_armed=%llu "
        "faults_fired=%llu "
        "bridge_calls=%llu checks=%llu samples=%llu shown_good=%llu shown_not_good=%llu "
        "not_good_with_board=%llu wrong_shown_good=%llu resets=%llu unexplained_resets=%llu "
        "exit=%d fds=%ld->%ld rss_kib=%ld->%ld debug_log_bytes=%llu popups=%llu\n",
        seed, f.model.c_str(), f.virtualSeconds, static_cast<ull>(f.episodes),
        static_cast<ull>(f.actions), static_cast<ull>(f.plugEvents),
        static_cast<ull>(f.bridgeChanges), static_cast<ull>(f.decoys),
        static_cast<ull>(f.switchCuts), static_cast<ull>(f.modelEvents),
        static_cast<ull>(f.faultsArmed), static_cast<ull>(f.faultsFired),
        static_cast<ull>(f.bridgeCalls), static_cast<ull>(f.checks), static_cast<ull>(f.samples),
        static_cast<ull>(f.shownGood), static_cast<ull>(f.shownNotGood),
        static_cast<ull>(f.notGoodWithBoard), static_cast<ull>(f.wrongShownGood),
        static_cast<ull>(f.resets), static_cast<ull>(f.unexplainedResets), f.exitStatus,
        f.fdsAfterWarmUp, f.fdsAtEnd, f.rssKiBAfterWarmUp, f.rssKiBAtEnd,
        static_cast<ull>(f.debugLogBytes), static_cast<ull>(f.popups));
    if (!f.firstWrong.empty())
        std::printf("first wrong board shown as good %s\n", f.firstWrong.c_str());
    if (!f.firstUnexplained.empty())
        std::printf("first unexplained generator reset %s\n", f.firstUnexplained.c_str());
    // A run counts only if the oracle made at least one quiet check and virtual time reached the
    // requested length; a program that quit early fails here.
    const bool checked = f.checks > 0 && f.virtualSeconds >= seconds;
    // A warm-up count of -1 (unknown) fails. The count may fall but not rise, so 12 then 13 fails.
    const bool fdsFlat = f.fdsAfterWarmUp >= 0 && f.fdsAtEnd <= f.fdsAfterWarmUp;
    if (!checked)
        std::printf("the run ended before its time\n");
    if (!fdsFlat)
        std::printf("descriptors grew\n");
    // Every condition must hold together for exit status 0.
    return f.wrongShownGood == 0 && f.unexplainedResets == 0 && f.exitStatus == 0 && checked &&
                   fdsFlat
               ? 0
               : 1;
}
