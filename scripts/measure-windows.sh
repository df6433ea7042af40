#!/usr/bin/env bash
# What the Windows build costs under Wine, on a virtual desktop with openbox and the virtual
# board's ftd2xx.dll: the size of veld5170.exe, the time from start to the main window, and
# CPU (the program's process and Wine's server together) at rest, with the debug panel open,
# and after it is closed again. Not a test: Wine's own costs are in every figure, so compare
# them with each other and with a run before a change, not with the Linux figures.
#   scripts/measure-windows.sh [SECONDS]   (each phase; default 20)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
bin=$PWD/build-windows/bin
[ -x "$bin/veld5170.exe" ] || { echo "build it first: scripts/windows.sh" >&2; exit 1; }
# shellcheck source=lib/wine_desktop.sh
. scripts/lib/wine_desktop.sh

work=$(mktemp -d)
pid=""
finish() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    stop_wine_desktop
    rm -rf "$work"
}
trap finish EXIT
start_wine_desktop "$work" "$work/wine"
place_program "$bin" "$work" 0

echo "veld5170.exe: $(stat -c %s "$bin/veld5170.exe") bytes ($(du -h "$bin/veld5170.exe" | cut -f1))"
title="PRBS Generator VELD_5170-EV         TORVELIK"
start=$(date +%s.%N)
wine "$work/app/veld5170.exe" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 600); do
    [ -n "$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null)" ] && break
    sleep 0.05
done
shown=$(date +%s.%N)
echo "start to the main window: $(awk "BEGIN { printf \"%.2f\", $shown - $start }") s"
# Wine starts its own services beside the program in its first seconds.
sleep 10

our_server() {
    local p
    for p in $(pgrep -x wineserver64) $(pgrep -x wineserver); do
        if tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then
            echo "$p"
        fi
    done
}
# CPU ticks of the program's process, and of this run's Wine server.
ticks() {
    local total=0 p
    for p in "$@"; do
        [ -r "/proc/$p/stat" ] || continue
        total=$((total + $(awk '{print $14 + $15}' "/proc/$p/stat")))
    done
    echo "$total"
}
phase() {
    local program server p0 s0 p1 s1
    program=$(pgrep -f "$work/app/veld5170.exe" | tr '\n' ' ')
    server=$(our_server | tr '\n' ' ')
    # shellcheck disable=SC2086
    p0=$(ticks $program) s0=$(ticks $server)
    sleep "$seconds"
    # shellcheck disable=SC2086
    p1=$(ticks $program) s1=$(ticks $server)
    awk -v p=$((p1 - p0)) -v s=$((s1 - s0)) -v hz="$(getconf CLK_TCK)" -v t="$seconds" \
        -v what="$1" 'BEGIN { printf "CPU %s: program %.2f %%, Wine server %.2f %% of a core\n",
                      what, 100 * p / hz / t, 100 * s / hz / t }'
}
phase "at rest"
main=$(xdotool search --onlyvisible --name "^$title\$" | tail -n 1)
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key --clearmodifiers F9
sleep 2
phase "with the debug panel open"
