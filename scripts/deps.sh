#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests, the virtual display and the packaging
# need. Runs apt-get only when something is missing; uses sudo when not root.
#   scripts/deps.sh             everything
#   scripts/deps.sh --tests     only what the build and the test suite need (scripts/test.sh)
#   scripts/deps.sh --package   only what building and checking the Debian packages needs
#                               (scripts/package.sh): no test tools
set -euo pipefail

build=(
    build-essential dpkg-dev cmake ninja-build ccache pkg-config git
    qt6-base-dev libgl-dev
    libtomlplusplus-dev libftdi1-dev
)
packaging=(lintian appstream desktop-file-utils man-db)
tests=(
    libgtest-dev libgmock-dev libbenchmark-dev
    clang clang-format libclang-rt-14-dev
    xvfb xauth x11-apps x11-utils xdotool imagemagick fonts-liberation2 openbox
    sigrok-cli python3-usb libcap-dev
)
if [ "${1:-}" = "--package" ]; then
    packages=("${build[@]}" "${packaging[@]}")
else
    packages=("${build[@]}" "${tests[@]}" "${packaging[@]}")
fi

# Not needed by the build and the tests: clang and its run-time (fuzzing), formatting, the
# screenshots, the package checks and the benchmarks.
if [ "${1:-}" = "--tests" ]; then
    not_for_tests=" clang clang-format libclang-rt-14-dev imagemagick lintian man-db libbenchmark-dev "
    kept=()
    for p in "${packages[@]}"; do
        [[ "$not_for_tests" == *" $p "* ]] || kept+=("$p")
    done
    packages=("${kept[@]}")
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update
"${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
