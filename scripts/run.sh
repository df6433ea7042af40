#!/usr/bin/env bash
# Installs what is needed, builds the program and starts it on the virtual board.
# Without a display it starts a virtual one (Xvfb), saves a screenshot of the windows to
# veld5170-screenshot.png and keeps running until Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# Builds from any checkout folder share one compiler cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target veld5170-sim veld5170

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec build/bin/veld5170-sim "$@"
fi

screenshot="$PWD/veld5170-screenshot.png"
display=":$(( 90 + RANDOM % 100 ))"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY="$display"
build/bin/veld5170-sim "$@" &
program=$!
cleanup() {
    kill -TERM "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 0' INT TERM

sleep 3
xwd -root -silent | convert xwd:- "$screenshot"
echo "No display here: veld5170-sim runs on the virtual display $display."
echo "Screenshot of its windows: $screenshot"
echo "Press Ctrl-C to stop it."
wait "$program"
