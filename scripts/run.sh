#!/usr/bin/env bash
# Installs what building and running need, builds the program and starts it on the virtual
# board. It also builds the libusb stand-in (build/usbsim), so that the README's command for
# veld5170 on the virtual USB bridge works afterwards.
# Without a display it starts a virtual one (Xvfb, on a display number no other server holds),
# saves a screenshot of the windows to veld5170-screenshot.png and keeps running until Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --run
# Builds from any checkout folder share one compiler cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# Tests are not built here: scripts/test.sh builds and runs them.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target veld5170-sim veld5170 veld_usbsim

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec build/bin/veld5170-sim "$@"
fi

# shellcheck source=lib/xvfb.sh
. scripts/lib/xvfb.sh
work=$(mktemp -d)
screenshot="$PWD/veld5170-screenshot.png"
xvfb=""
program=""
cleanup() {
    # The program leaves through its exit sequence (settings saved, bridge closed).
    if [ -n "$program" ]; then
        kill -TERM "$program" 2>/dev/null || true
        for _ in $(seq 50); do
            kill -0 "$program" 2>/dev/null || break
            sleep 0.2
        done
    fi
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 0' INT TERM

# Background jobs in process groups of their own: the Ctrl-C meant for the program must not end
# the display first (the program leaves through the trap above).
set -m
if ! start_xvfb "$work" 1920x1080x24; then
    echo "run.sh: the virtual display (Xvfb) did not start:" >&2
    cat "$work/xvfb.log" >&2 2>/dev/null || true
    exit 1
fi
build/bin/veld5170-sim "$@" &
program=$!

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
echo "No display here: veld5170-sim runs on the virtual display $DISPLAY."
echo "Screenshot of its windows: $screenshot"
echo "Press Ctrl-C to stop it."
wait "$program"
