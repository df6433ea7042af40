#!/usr/bin/env bash
# Runs the soak (the whole program on virtual time under seeded random plugs, faults and
# operator actions) for as long as asked, one process per seed, and sums the figures. The seeds
# take the bench's hardware models in turn (live board, flat line, second board, held by
# another program, no access), so five seeds in a row run each of them.
#   scripts/soak.sh [VIRTUAL_SECONDS_PER_SEED [SEEDS [FIRST_SEED]]]   (default 10000 5 1)
#   scripts/soak.sh --sanitize ...   the same in the ASan+UBSan build (build-asan/)
# Exits non-zero when any run found a wrong board shown as good or a generator reset nothing
# explains, failed or left descriptors.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

build=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${1:-}" = "--sanitize" ]; then
    shift
    build=build-asan
    flags=(-DCMAKE_BUILD_TYPE=Debug -DVELD_SANITIZE=ON)
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
seconds="${1:-10000}"
seeds="${2:-5}"
first="${3:-1}"

if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DVELD_WERROR=ON "${flags[@]}"
fi
cmake --build "$build" -j2 --target veld_soak

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
for ((seed = first; seed < first + seeds; seed++)); do
    if ! "$build/bin/veld_soak" "$seconds" "$seed" | tee -a "$log"; then
        status=1
    fi
done
# Sums of the figures over every seed.
awk '/^soak / {
        runs++
        for (i = 2; i <= NF; i++) {
            split($i, kv, "=")
            if (kv[1] !~ /^(seed|model|exit|fds|rss_kib|debug_log_bytes|popups)$/) sum[kv[1]] += kv[2]
        }
    }
    END {
        printf "soak total: runs=%d", runs
        n = split("virtual_s episodes actions plug_events bridge_changes decoys switch_cuts model_events faults_armed faults_fired bridge_calls checks samples shown_good shown_not_good not_good_with_board wrong_shown_good resets unexplained_resets", keys, " ")
        for (i = 1; i <= n; i++) printf " %s=%.0f", keys[i], sum[keys[i]]
        printf "\n"
    }' "$log"
exit "$status"
