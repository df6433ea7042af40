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
# A session of its own: the Ctrl-C meant for the program must not end the display first.
setsid Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY="$display"
build/bin/veld5170-sim "$@" &
program=$!
cleanup() {
    # The program leaves through its exit sequence (settings saved, bridge closed).
    kill -TERM "$program" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 "$program" 2>/dev/null || break
        sleep 0.2
    done
    kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 0' INT TERM

sleep 3
# No one is there to answer a start-up message (the first run has no settings.cfg yet).
popups=$(xdotool search --name '^Restore Error$' 2>/dev/null || true)
if [ -n "$popups" ]; then
    echo "Answered the start-up message \"Restore Error\" with OK."
    for popup in $popups; do
        xdotool key --window "$popup" Return 2>/dev/null || true
    done
fi
# Put the Virtual bench beside the program's windows rather than over them.
for bench in $(xdotool search --name '^Virtual bench' 2>/dev/null || true); do
    xdotool windowmove "$bench" 800 22 2>/dev/null || true
done
sleep 2
xwd -root -silent | convert xwd:- -crop 1920x740+0+0 "$screenshot"
echo "No display here: veld5170-sim runs on the virtual display $display."
echo "Screenshot of its windows: $screenshot"
echo "Press Ctrl-C to stop it."
wait "$program"
