#!/usr/bin/env bash
# A second start on a desktop (run by on_desktop.sh): the running copy's main window comes to
# the front, over another program's window; the second copy says why it will not start and
# leaves with status 1. Each program guards against copies of itself only: the program for real
# boards starts while the one on the virtual board runs, and a second start of it brings its
# own window forward, not the other program's.
#   second_start.sh VELD5170_SIM VELD5170
set -uo pipefail
sim=$1
real=$2

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null
    done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*" >&2
    for f in "$work"/*.out; do
        echo "--- $f" >&2
        cat "$f" >&2
    done
    exit 1
}

# The lock in a folder of this run's own; a settings file, so that no "Restore Error" box
# comes up.
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" HOME="$work"
cd "$work" || exit 1
printf 'VELD_5170-EV_ConfigData V1.0.0\nDATA_SELECT 1\n' >settings.cfg

# shows_main_window PID: true once the program PID shows its main window (within 30 s).
shows_main_window() {
    for _ in $(seq 300); do
        xdotool search --onlyvisible --pid "$1" --name '^PRBS Generator VELD_5170-EV' \
            >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}
# main_window_is_active PID: true once the active window is the main window of the program
# PID (within 20 s: on a loaded machine the window manager may take seconds to get to it).
main_window_is_active() {
    for _ in $(seq 200); do
        if [ "$(xdotool getactivewindow getwindowpid 2>/dev/null)" = "$1" ] &&
            xdotool getactivewindow getwindowname 2>/dev/null | grep -q '^PRBS Generator VELD_5170-EV'; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}
# other_program_in_front TITLE: another program's window, over the panels and active.
other_program_in_front() {
    xmessage -geometry 900x500+0+0 -title "$1" "in front" &
    pids+=($!)
    local window=
    for _ in $(seq 200); do
        window=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || fail "xmessage showed no window"
    xdotool windowactivate --sync "$window" 2>/dev/null
    for _ in $(seq 200); do
        [ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ] && return 0
        sleep 0.1
    done
    fail "xmessage's window did not become active"
}
# second_start PROGRAM NAME: starts PROGRAM again; it must refuse with status 1 and its two lines.
second_start() {
    timeout 30 "$1" >"$work/$2.out" 2>&1
    local status=$?
    [ "$status" -eq 1 ] || fail "the second $2 left with status $status"
    [ "$(cat "$work/$2.out")" = "$(printf 'Program Already Running...\nMultiple Executions are Disallowed.')" ] ||
        fail "the second $2 printed something else"
}

"$sim" >"$work/sim.out" 2>&1 &
sim_pid=$!
pids+=("$sim_pid")
shows_main_window "$sim_pid" || fail "veld5170-sim showed no main window"

other_program_in_front "Another program"
second_start "$sim" second-sim
main_window_is_active "$sim_pid" || fail "the running veld5170-sim's main window did not come to the front"
echo "A second veld5170-sim left with status 1 and brought the running copy's main window forward."

# The program for real boards is not kept from starting by the one on the virtual board.
"$real" >"$work/real.out" 2>&1 &
real_pid=$!
pids+=("$real_pid")
shows_main_window "$real_pid" || fail "veld5170 did not start while veld5170-sim runs"

other_program_in_front "Yet another program"
second_start "$real" second-real
main_window_is_active "$real_pid" || fail "the running veld5170's main window did not come to the front"
echo "veld5170 started beside veld5170-sim; a second veld5170 brought its own window forward."
