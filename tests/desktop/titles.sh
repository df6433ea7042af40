#!/usr/bin/env bash
# The training copy cannot be taken for the program on real boards (run by on_desktop.sh):
# every window veld5170-sim opens at start, its main window and the Virtual bench, ends its
# title with " (virtual board)"; veld5170's main window keeps the program's own title. (That
# the suffix reaches every panel the program opens later is the Qt view's own test.)
#   titles.sh VELD5170_SIM VELD5170
set -uo pipefail
sim=$1
real=$2
suffix=" (virtual board)"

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
    exit 1
}

# The lock in a folder of this run's own; a settings file, so that no "Restore Error" box
# comes up.
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" HOME="$work"
cd "$work" || exit 1
printf 'VELD_5170-EV_ConfigData V1.0.0\nDATA_SELECT 1\n' >settings.cfg

# windows_of PID: the program PID's visible windows that the window manager manages (those
# with a WM_STATE; Qt's child widgets are X windows of their own too).
windows_of() {
    for id in $(xdotool search --all --onlyvisible --pid "$1" 2>/dev/null); do
        xprop -id "$id" WM_STATE 2>/dev/null | grep -q '^WM_STATE(WM_STATE)' && echo "$id"
    done
}
# titles_of PID COUNT: prints the titles of the program PID's windows once it shows COUNT of
# them (within 30 s), one a line.
titles_of() {
    local ids=
    for _ in $(seq 300); do
        ids=$(windows_of "$1")
        [ "$(wc -w <<<"$ids")" -ge "$2" ] && break
        sleep 0.1
    done
    for id in $ids; do
        xdotool getwindowname "$id"
    done
}
# started_windows PROGRAM NAME WINDOWS: starts PROGRAM and prints the titles of its WINDOWS
# windows once its main window is up.
started_windows() {
    "$1" >"$work/$2.out" 2>&1 &
    local pid=$!
    pids+=("$pid")
    local main=
    for _ in $(seq 300); do
        main=$(xdotool search --onlyvisible --pid "$pid" --name '^PRBS Generator' 2>/dev/null | head -n 1)
        [ -n "$main" ] && break
        sleep 0.1
    done
    [ -n "$main" ] || fail "$2 showed no main window: $(cat "$work/$2.out")"
    titles_of "$pid" "$3"
}

sim_titles=$(started_windows "$sim" sim 2)
echo "veld5170-sim's windows:"
echo "$sim_titles"
[ "$(wc -l <<<"$sim_titles")" -ge 2 ] || fail "veld5170-sim showed fewer than two windows"
while IFS= read -r title; do
    [[ "$title" == *"$suffix" ]] || fail "veld5170-sim's window \"$title\" does not say \"$suffix\""
done <<<"$sim_titles"
grep -qx "PRBS Generator VELD_5170-EV         TORVELIK$suffix" <<<"$sim_titles" ||
    fail "veld5170-sim's main window is not titled as the program's, then \"$suffix\""

real_titles=$(started_windows "$real" real 1)
echo "veld5170's windows:"
echo "$real_titles"
grep -qx "PRBS Generator VELD_5170-EV         TORVELIK" <<<"$real_titles" ||
    fail "veld5170's main window is not titled as the program's"
if grep -q "virtual board" <<<"$real_titles"; then
    fail "a window of veld5170 says it runs on a virtual board"
fi
echo "Every window of veld5170-sim ends its title with \"$suffix\"; veld5170's do not."
