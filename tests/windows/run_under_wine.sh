#!/usr/bin/env bash
# Runs a command (CTest over the Windows build, say) where Windows programs can show windows:
# a virtual X server of its own at 1920x1080 with the openbox window manager, and Wine with its
# Windows folders in build-windows/wine. Both servers end with the command.
#   run_under_wine.sh COMMAND [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=../../scripts/lib/wine_desktop.sh
. "$root/scripts/lib/wine_desktop.sh"

work=$(mktemp -d)
finish() {
    stop_wine_desktop
    rm -rf "$work"
}
trap finish EXIT
start_wine_desktop "$work" "${WINEPREFIX:-$root/build-windows/wine}" ||
    { echo "Xvfb did not start" >&2; exit 1; }
"$@"
