#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while on a copy of its seeds.
#   scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 30)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# Builds from any checkout folder share one compiler cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
seconds="${1:-30}"
build=build-fuzz

CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELD_BUILD_FUZZERS=ON -DVELD_SANITIZE=ON
targets=(fuzz_settings fuzz_toml fuzz_resource fuzz_bench fuzz_mpsse fuzz_libftdi_receive
    fuzz_usbsim)
cmake --build "$build" -j2 --target "${targets[@]}"

declare -A corpus=([fuzz_settings]=settings [fuzz_toml]=toml [fuzz_resource]=resource
    [fuzz_bench]=bench [fuzz_mpsse]=mpsse [fuzz_libftdi_receive]=libftdi_receive
    [fuzz_usbsim]=usbsim)
# Longest input tried: past what each reader takes (the settings reader reads 64 KiB; the
# resource and bench files may have 1 MiB), so that what lies beyond the limits is tried too;
# for the TOML measure, well past the 60 KB of dotted key that exhausts the stack in the
# parser's tree when nothing measures it.
kib=1024
declare -A max_len=([fuzz_settings]=$((64 * kib + 4 * kib)) [fuzz_toml]=$((256 * kib))
    [fuzz_resource]=$((1024 * kib + 4 * kib)) [fuzz_bench]=$((1024 * kib + 4 * kib))
    [fuzz_mpsse]=65536 [fuzz_libftdi_receive]=65536 [fuzz_usbsim]=65536)
for t in "${targets[@]}"; do
    work="$build/corpus/$t"
    mkdir -p "$work"
    cp -n tests/fuzz/corpus/"${corpus[$t]}"/* "$work"/ 2>/dev/null || true
    echo "== $t for ${seconds}s"
    "$build/bin/$t" -max_total_time="$seconds" -max_len="${max_len[$t]}" -print_final_stats=1 \
        "$work"
done
