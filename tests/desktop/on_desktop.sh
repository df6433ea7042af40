#!/usr/bin/env bash
# Runs a command on a desktop of its own: a virtual X server (Xvfb, 1280x800 unless
# VELD_DESKTOP_SCREEN gives another size such as 1920x1080, on a display number nobody else
# uses) with the openbox window manager; both end when the command ends.
# Exits 77 (reported by CTest as skipped) when either cannot start within 30 s, saying why on
# stderr.
#   on_desktop.sh COMMAND [ARGS...]
set -uo pipefail

# Listing a test executable's tests needs no desktop.
for arg in "$@"; do
    [ "$arg" = "--gtest_list_tests" ] && exec "$@"
done

skip() {
    echo "SKIPPED (no desktop for this test): $*" >&2
    exit 77
}
for tool in Xvfb openbox xprop; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/deps.sh installs it)"
done

work=$(mktemp -d)
xvfb_pid=
wm_pid=
finish() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT

# Xvfb picks a free display number itself and writes it to the descriptor it is given. Other
# desktops may start at the same moment and take the number first: then it tries again.
start_xvfb() {
    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 "${VELD_DESKTOP_SCREEN:-1280x800}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 300); do
        [ -s "$work/display" ] && return 0
        kill -0 "$xvfb_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
# openbox with its stock settings, kept away from the user's own.
start_openbox() {
    XDG_CONFIG_HOME="$work/config" openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 300); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
        kill -0 "$wm_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

started=
for _ in 1 2 3; do
    if start_xvfb; then
        export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
        if start_openbox; then
            started=yes
            break
        fi
    fi
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    wm_pid=
    xvfb_pid=
    sleep 0.5
done
[ -n "$started" ] || skip "Xvfb or openbox did not start: $(tail -n 3 "$work/xvfb.log" \
    "$work/openbox.log" 2>/dev/null)"

export QT_QPA_PLATFORM=xcb
"$@"
