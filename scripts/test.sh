#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
#   scripts/test.sh             the normal build (build/)
#   scripts/test.sh --sanitize  the same under AddressSanitizer + UndefinedBehaviorSanitizer
#                               (build-asan/)
set -euo pipefail
cd "$(dirname "$0")/.."
# The wall time of each phase is printed at the end: on a fresh machine the first run is mostly
# the installs and the build.
phases=()
phase_start=$SECONDS
phase() {
    phases+=("$1 $((SECONDS - phase_start)) s")
    phase_start=$SECONDS
}
# A phase that fails is printed too, with the time it ran.
current=installs
trap 'phases+=("$current $((SECONDS - phase_start)) s (failed)")' ERR
trap 'if [ ${#phases[@]} -gt 0 ]; then printf "test.sh phases:"; printf " %s;" "${phases[@]}"; echo; fi >&2' EXIT

scripts/deps.sh --tests
phase installs
current=configure
# Builds from any checkout folder share one compiler cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

build=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${1:-}" = "--sanitize" ]; then
    build=build-asan
    flags=(-DCMAKE_BUILD_TYPE=Debug -DVELD_SANITIZE=ON)
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    # Only leaks inside the desktop bus library are known and allowed (see the file).
    export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi

cmake -S . -B "$build" -G Ninja -DVELD_WERROR=ON "${flags[@]}"
phase configure
current=build
cmake --build "$build" -j2
phase build
current=tests
ctest --test-dir "$build" --output-on-failure -j2
phase tests
