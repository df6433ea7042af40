#!/usr/bin/env bash
# Takes the README's screenshots of veld5170.exe under Wine on a desktop with a window manager
# (Xvfb at 1920x1080 with openbox), on the virtual board's ftd2xx.dll: the main window, the
# debug panel and the help panel, each with its frame, into docs/ (windows-*.png).
#   scripts/screenshots-windows.sh     (build it first: scripts/windows.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$PWD/build-windows/bin
docs=$PWD/docs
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
place_program "$bin" "$work" 1
wine "$work/app/veld5170.exe" >/dev/null 2>&1 &
pid=$!

window() {
    for _ in $(seq 200); do
        w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n 1)
        [ -n "$w" ] && { echo "$w"; return 0; }
        sleep 0.1
    done
    echo "no window \"$1\"" >&2
    return 1
}
main=$(window "^PRBS Generator")
sleep 3
xdotool windowactivate --sync "$main" key --clearmodifiers F9
debug=$(window "^Debug Panel")
sleep 2
xdotool windowactivate --sync "$main" key --clearmodifiers F1
help=$(window "^Help")
sleep 1
for shot in "main-window $main" "debug-panel $debug" "help-panel $help"; do
    read -r name id <<<"$shot"
    xdotool windowactivate --sync "$id" 2>/dev/null || true
    sleep 0.5
    import -frame -window "$id" "$docs/windows-$name.png"
done
echo "docs/windows-main-window.png docs/windows-debug-panel.png docs/windows-help-panel.png"
