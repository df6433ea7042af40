# shellcheck shell=bash
# Sourced by the scripts and tests that need a display of their own.
#
# start_xvfb DIR GEOMETRY: starts Xvfb on a free display number, whatever else runs on this
# machine (Xvfb picks the number and writes it to DIR/display), sets `xvfb` to its pid and
# exports DISPLAY; what Xvfb says goes to DIR/xvfb.log. Another server starting at the same
# moment may take the number between Xvfb's look and its claim: Xvfb then ends, and it is
# started again. Returns 1 when no display came up within 10 s after three tries.
start_xvfb() {
    local dir=$1 geometry=$2
    for _ in 1 2 3; do
        : >"$dir/display"
        Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
        xvfb=$!
        for _ in $(seq 100); do
            [ -s "$dir/display" ] && break
            kill -0 "$xvfb" 2>/dev/null || break
            sleep 0.1
        done
        if [ -s "$dir/display" ]; then
            DISPLAY=":$(head -n1 "$dir/display")"
            export DISPLAY
            return 0
        fi
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    done
    return 1
}

# client_origin WIN: sets X and Y to where window WIN's own area (inside any frame a window
# manager put round it) starts on the screen. `xdotool getwindowgeometry` is no use for this
# under a window manager that reparents: it adds the frame's offset a second time (under
# openbox 20 px too low and 1 px too far right), so clicks placed by it miss.
client_origin() {
    local info
    info=$(xwininfo -id "$1") || return 1
    X=$(awk '/Absolute upper-left X:/ {print $NF}' <<<"$info")
    Y=$(awk '/Absolute upper-left Y:/ {print $NF}' <<<"$info")
}
