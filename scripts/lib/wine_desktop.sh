# shellcheck shell=bash
# Sourced by the scripts that run the Windows build under Wine.
#
# start_wine_desktop DIR PREFIX: a virtual X server at 1920x1080 on a free display (see
# xvfb.sh) with the openbox window manager, and Wine with its Windows folders in PREFIX, its
# server kept running so that each program starts in a fraction of a second. Sets `xvfb` and
# `wm` to the servers' pids. stop_wine_desktop ends all three.
#
# place_program BIN DIR PATTERN: the program as a user unpacks it, veld5170.exe and main.uir
# with the virtual board's ftd2xx.dll beside them, in DIR/app, and a folder of the user's,
# DIR/user, made the working folder, with the settings of an earlier run (pattern PATTERN, 0
# for PRBS7 or 1 for PRBS15), so that no start-up message waits for an answer.
# shellcheck source=xvfb.sh
. "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

start_wine_desktop() {
    local dir=$1
    export WINEPREFIX=$2 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    start_xvfb "$dir" 1920x1080x24 || return 1
    openbox >/dev/null 2>&1 &
    wm=$!
    [ -d "$WINEPREFIX" ] || wineboot --init >/dev/null 2>&1 || true
    wineserver -p 2>/dev/null || true
    # The first program of a session also starts Wine's own services and desktop process;
    # started by one program alone, before any test runs, so that no two wait on each other.
    wine cmd /c exit >/dev/null 2>&1 || true
}

stop_wine_desktop() {
    wineserver -k 2>/dev/null || true
    [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null || true
}

place_program() {
    local bin=$1 dir=$2 pattern=$3
    mkdir -p "$dir/app" "$dir/user"
    cp "$bin/veld5170.exe" "$bin/main.uir" "$bin/ftd2xx.dll" "$dir/app/"
    cd "$dir/user"
    printf 'VELD_5170-EV_ConfigData V1.0.0\nDATA_SELECT %s\n' "$pattern" > settings.cfg
}
