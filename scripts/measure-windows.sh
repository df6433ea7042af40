#!/usr/bin/env bash
# What the Windows build costs under Wine, on a virtual desktop with openbox and the virtual
# board's ftd2xx.dll: the size of veld5170.exe, the time from start to the main window, and
# CPU and wake-ups at rest, with the debug panel open, and after it is closed again.
#
# Wine's own costs are in every figure, so each phase also measures, side by side in the same
# spell, desktop and Wine server, a yardstick: the smallest Win32 program that does what the
# program must do with its debug panel open (scripts/lib/wake_anchor.c: the panels' two timers,
# 0.5 s and 0.2 s, and seven 3 ms waits a second). Wake-ups are the voluntary context switches
# of every thread of the process (scripts/lib/proc_figures.py); the ratio to the yardstick's is
# what a change is judged by (goal with the debug panel open: at most 2).
#   scripts/measure-windows.sh [SECONDS [BIN_DIR]]   (each phase, default 20; the folder of
#                                                    veld5170.exe, default build-windows/bin)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-20}
bin=$(cd "${2:-build-windows/bin}" && pwd)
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

x86_64-w64-mingw32-gcc -O2 -municode -mwindows -o "$work/wake_anchor.exe" "$root/scripts/lib/wake_anchor.c"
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
wine "$work/wake_anchor.exe" "wake anchor" >/dev/null 2>&1 &
anchor=$!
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
    local program yardstick server s0 s1 f a
    program=$(pgrep -f "$work/app/veld5170.exe" | head -n1)
    yardstick=$(pgrep -f "$work/wake_anchor.exe" | head -n1)
    server=$(our_server | tr '\n' ' ')
    # shellcheck disable=SC2086
    s0=$(ticks $server)
    python3 "$root/scripts/lib/proc_figures.py" "$program" "$seconds" >"$work/program.fig" &
    f=$!
    python3 "$root/scripts/lib/proc_figures.py" "$yardstick" "$seconds" >"$work/anchor.fig" &
    a=$!
    wait "$f" "$a"
    # shellcheck disable=SC2086
    s1=$(ticks $server)
    awk -v what="$1" -v t="$seconds" -v s=$((s1 - s0)) -v hz="$(getconf CLK_TCK)" '
        FNR == 1 && NR == 1 { pc = $1; pv = $3 }
        FNR == 1 && NR == 2 { ac = $1; av = $3 }
        END {
            printf "%s: veld5170.exe %.1f wake-ups/s, %.2f %% CPU; yardstick %.1f wake-ups/s, %.2f %% CPU; ratio %.2f; Wine server %.2f %% CPU\n",
                what, pv / t, 100 * pc / 1e9 / t, av / t, 100 * ac / 1e9 / t,
                (av > 0 ? pv / av : 0), 100 * s / hz / t
        }' "$work/program.fig" "$work/anchor.fig"
}
phase "at rest"
main=$(xdotool search --onlyvisible --name "^$title\$" | tail -n 1)
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key --clearmodifiers F9
sleep 2
phase "with the debug panel open"
debug=$(xdotool search --onlyvisible --name "^Debug Panel -- VELD_5170-EV\$" | tail -n 1)
xdotool windowactivate --sync "$debug" 2>/dev/null || true
xdotool key --clearmodifiers Escape
sleep 2
phase "after the debug panel is closed"
