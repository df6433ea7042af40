#!/usr/bin/env bash
# Runs a command (CTest over the Windows build, say) where Windows programs can show windows:
# a virtual X server of its own at 1920x1080 with the openbox window manager, and Wine with its
# Windows folders in build-windows/wine. Both servers end with the command.
#   run_under_wine.sh COMMAND [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=../../scripts/lib/xvfb.sh
. "$root/scripts/lib/xvfb.sh"

work=$(mktemp -d)
xvfb=""
wm=""
finish() {
    wineserver -k 2>/dev/null || true
    [ -n "$wm" ] && kill "$wm" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT

export WINEPREFIX="${WINEPREFIX:-$root/build-windows/wine}" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
start_xvfb "$work" 1920x1080x24 || { echo "Xvfb did not start" >&2; exit 1; }
openbox >/dev/null 2>&1 &
wm=$!
[ -d "$WINEPREFIX" ] || wineboot --init >/dev/null 2>&1 || true
# One server for the whole run: each test process then starts in a fraction of a second.
wineserver -p 2>/dev/null || true
"$@"
