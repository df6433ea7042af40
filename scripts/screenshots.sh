#!/usr/bin/env bash
# Takes the README's screenshots of veld5170-sim on a desktop with a window manager (Xvfb at
# 1280x800 with openbox): the main window, the debug panel with a long log, and the Virtual
# bench window, each with its frame, into docs/.
#   scripts/screenshots.sh [BUILD_DIR]     (default: build; the program must be built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
program="$PWD/$build/bin/veld5170-sim"
[ -x "$program" ] || { echo "build veld5170-sim first (scripts/test.sh)" >&2; exit 1; }
docs="$PWD/docs"

exec tests/desktop/on_desktop.sh bash -euo pipefail -c '
program=$1
docs=$2
work=$(mktemp -d)
cd "$work"
"$program" >/dev/null 2>&1 &
pid=$!
trap "kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf \"$work\"" EXIT

# The first run finds no settings file and says so; the operator answers.
popup=$(xdotool search --sync --name "^Restore Error$" | head -n 1)
sleep 0.5
xdotool windowactivate --sync "$popup" key Return
main=$(xdotool search --sync --name "^PRBS Generator" | head -n 1)
bench=$(xdotool search --sync --name "^Virtual bench" | head -n 1)
sleep 1

# F9 opens the debug panel; the switch dump, run with the board plugged and unplugged (the
# Unplug and Plug in buttons of the bench window), fills its log with long reports.
xdotool windowactivate --sync "$main" key F9
debug=$(xdotool search --sync --name "^Debug Panel" | head -n 1)
sleep 0.5
xdotool mousemove --window "$debug" 293 58 click 1
diag() {
    for _ in $(seq "$1"); do
        xdotool mousemove --window "$debug" 331 116 click 1
        sleep 0.4
    done
}
diag 6
xdotool mousemove --window "$bench" 156 175 click 1
sleep 1.5
diag 6
xdotool mousemove --window "$bench" 70 175 click 1
sleep 2
diag 6
# Closed and opened again, the panel adds its version reports and start time each time.
for _ in $(seq 5); do
    xdotool mousemove --window "$debug" 349 266 click 1
    sleep 0.3
    xdotool windowactivate --sync "$main" key F9
    sleep 0.5
done
xdotool mousemove 1270 10
sleep 1

import -frame -window "$main" "$docs/main-window.png"
import -frame -window "$debug" "$docs/debug-panel.png"
import -frame -window "$bench" "$docs/bench-window.png"
kill -TERM $pid
wait $pid || true
' screenshots "$program" "$docs"
