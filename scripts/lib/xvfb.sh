# shellcheck shell=bash
# Sourced by the scripts and tests that need a display of their own.
#
# start_xvfb DIR GEOMETRY: starts Xvfb on a free display number, whatever else runs on this
# machine (Xvfb picks the number and writes it to DIR/display), sets `xvfb` to its pid and
# exports DISPLAY. Returns 1 when no display came up within 10 s.
start_xvfb() {
    local dir=$1 geometry=$2
    Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do
        [ -s "$dir/display" ] && break
        sleep 0.1
    done
    [ -s "$dir/display" ] || return 1
    DISPLAY=":$(head -n1 "$dir/display")"
    export DISPLAY
}
