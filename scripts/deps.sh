#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests, the virtual display and the packaging
# need. Runs apt-get only when something is missing; uses sudo when not root.
#   scripts/deps.sh             everything
#   scripts/deps.sh --tests     only what the build and the test suite need (scripts/test.sh)
#   scripts/deps.sh --package   only what building and checking the Debian packages needs
#                               (scripts/package.sh): no test tools
#   scripts/deps.sh --run       only what building and running the programs needs
#                               (scripts/run.sh), and a virtual display where there is no display
# Waits for the package manager while another process holds it (a fresh desktop's automatic
# updates), rather than failing at once.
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
# The panels' font, for a program that runs here.
running=(fonts-liberation2)
# run.sh's virtual display, its screenshot and its answer to the start-up message.
virtual_display=(xvfb xauth x11-apps imagemagick xdotool)
if [ "${1:-}" = "--package" ]; then
    packages=("${build[@]}" "${packaging[@]}")
elif [ "${1:-}" = "--run" ]; then
    packages=("${build[@]}" "${running[@]}")
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        packages+=("${virtual_display[@]}")
    fi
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
# apt_waiting ARGS: apt-get ARGS, waiting up to ten minutes while another process holds the
# package manager's locks (dpkg's lock with apt's own timeout, the package lists' by retrying).
apt_waiting() {
    local log tries=0
    log=$(mktemp)
    while true; do
        if "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 "$@" 2>"$log"; then
            cat "$log" >&2
            rm -f "$log"
            return 0
        fi
        if ! grep -qE 'Could not get lock|Unable to lock|Unable to acquire' "$log" ||
            [ "$tries" -ge 60 ]; then
            cat "$log" >&2
            rm -f "$log"
            return 1
        fi
        tries=$((tries + 1))
        echo "deps.sh: another program is using the package manager; waiting (${tries}0 s)..." >&2
        sleep 10
    done
}
apt_waiting update
apt_waiting install -y --no-install-recommends "${missing[@]}"
