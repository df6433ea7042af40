#!/usr/bin/env bash
# Measures what waiting, the diagnostic and the log cost, on a virtual display (Xvfb), in real
# time (it runs for several minutes; it is no part of the test suite):
#   - idle CPU (% of one core) and wake-ups per second with the main panel, with the debug
#     panel open, and with a message box open;
#   - the loopback diagnostic's wall time divided by its mandated waits (10000 reads, each
#     waiting 3 ms for the switch), and its CPU;
#   - the cost of one append to the debug log, at an empty and at a full log;
#   - resident memory at start and after the diagnostics.
#
#   scripts/measure.sh [--seconds N] [--diagnostics N] [--no-build] [--bin DIR]
#                      [--only sim|usb|log] [--rss-minutes N]
#
# --rss-minutes N measures only the resident memory of each program over N minutes of
# loopback tests run one after another with the debug panel open (a line every ten tests).
#
# --bin takes the programs (and the libusb stand-in) from another folder (for instance a copy
# of an earlier build, to compare); the log measure always comes from this build.
#
# Wake-ups are voluntary context switches of all the program's threads (each sleep ends in
# one), and of its main thread alone; CPU is their run time from /proc/PID/task/*/schedstat. The diagnostic's end is seen
# from outside: F1 is pressed as it starts, and the help panel, which the program opens only
# once the diagnostic's callback has returned, shows when it ends (polled every 50 ms).
# veld5170 (the build for real boards) is measured without a board, unless the virtual USB
# bridge (libusb-1.0 stand-in) is built, in which case it runs over that.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=20
diagnostics=10
build=1
only=""
rss_minutes=0
bin=$root/build/bin
usbsim=$root/build/usbsim
while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) seconds=$2; shift 2 ;;
        --only) only=$2; shift 2 ;;
        --rss-minutes) rss_minutes=$2; shift 2 ;;
        --diagnostics) diagnostics=$2; shift 2 ;;
        --no-build) build=0; shift ;;
        --bin) bin=$(cd "$2" && pwd); usbsim=$bin; shift 2 ;;
        *) echo "usage: $0 [--seconds N] [--diagnostics N] [--no-build] [--bin DIR]" \
                "[--only sim|usb|log] [--rss-minutes N]" >&2
           exit 2 ;;
    esac
done

# Mandated waits of one loopback diagnostic: 10000 rounds, one 3 ms read wait each.
readonly mandated_wait=30.0

if [ "$build" -eq 1 ]; then
    scripts/deps.sh
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
    [ -f build/CMakeCache.txt ] ||
        cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake -S . -B build -DVELD_BUILD_BENCHMARKS=ON >/dev/null
    cmake --build build -j2 --target veld5170-sim veld5170 veld_log_append veld_usbsim
fi

# shellcheck source=lib/xvfb.sh
. scripts/lib/xvfb.sh

work=$(mktemp -d)
xvfb=""
program=""
cleanup() {
    if [ -n "$program" ] && kill -0 "$program" 2>/dev/null; then
        kill -TERM "$program" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
    fi
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A display of our own, on a free number.
start_xvfb "$work" 1920x1080x24 || { echo "Xvfb did not start" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb

# --- Figures of one process -------------------------------------------------------------------
# Voluntary context switches of every thread (a thread that ends meanwhile is left out).
wakeups() {
    awk '/^voluntary_ctxt_switches/ {s += $2} END {printf "%.0f\n", s}' \
        /proc/"$1"/task/*/status 2>/dev/null || true
}
# Nanoseconds on a CPU, every thread.
cpu_ns() {
    awk '{s += $1} END {printf "%.0f\n", s}' /proc/"$1"/task/*/schedstat 2>/dev/null || true
}
rss_mib() {
    awk '/^VmRSS/ {printf "%.1f", $2 / 1024}' /proc/"$1"/status
}
# Resident memory split by kind: the heap and other private memory, mapped files (the
# libraries' pages, fonts), and shared memory (the X server's window images).
rss_kinds() {
    awk '/^Rss(Anon|File|Shmem)/ {v[$1] = $2 / 1024}
         END {printf "anon %.1f, file %.1f, shmem %.1f", v["RssAnon:"], v["RssFile:"], v["RssShmem:"]}' \
        /proc/"$1"/status
}
now_ns() { date +%s%N; }

# Voluntary context switches of the program's own (main) thread.
main_wakeups() {
    awk '/^voluntary_ctxt_switches/ {print $2}' /proc/"$1"/task/"$1"/status
}
# Prints "CPU % wake-ups/s (main thread wake-ups/s)" over $seconds of rest. Qt's helper
# threads (the X event reader, the pool that converts large window images) wake with the
# repaints the main thread asks for.
idle_figures() {
    local pid=$1 w0 m0 c0 t0 w1 m1 c1 t1
    w0=$(wakeups "$pid"); m0=$(main_wakeups "$pid"); c0=$(cpu_ns "$pid"); t0=$(now_ns)
    sleep "$seconds"
    w1=$(wakeups "$pid"); m1=$(main_wakeups "$pid"); c1=$(cpu_ns "$pid"); t1=$(now_ns)
    awk -v w=$((w1 - w0)) -v m=$((m1 - m0)) -v c=$((c1 - c0)) -v t=$((t1 - t0)) \
        'BEGIN { printf "CPU %.2f %% of a core, %.1f wake-ups/s (main thread %.1f/s)",
                 100 * c / t, w * 1e9 / t, m * 1e9 / t }'
}

window() {  # the newest visible window whose name matches exactly
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n 1 || true
}
wait_window() {
    for _ in $(seq 300); do
        [ -n "$(window "$1")" ] && return 0
        sleep 0.1
    done
    echo "no window \"$1\" appeared" >&2
    return 1
}
# Clicks at (top, left) of window $1's client area.
click_at() {
    local win=$1 top=$2 left=$3 x y
    eval "$(xdotool getwindowgeometry --shell "$win")"
    x=$((X + left)); y=$((Y + top))
    xdotool mousemove --sync "$x" "$y" click 1
}
key_to() {
    xdotool windowfocus --sync "$1" 2>/dev/null || true
    xdotool key --clearmodifiers "$2"
}

# What the machine itself allows: 1000 plain sleeps of 3 ms, wall divided by what was asked,
# with the kernel's default timer slack (50 us) and with the 1 ns the programs ask for. On a
# busy machine each wake-up waits for a core, and no program can do better than this.
sleep_floor() {
    if command -v python3 >/dev/null; then
        python3 -c 'import ctypes, time
def floor():
    t = time.monotonic()
    for _ in range(1000): time.sleep(0.003)
    return (time.monotonic() - t) / 3.0
default = floor()
ctypes.CDLL(None).prctl(29, 1, 0, 0, 0)  # PR_SET_TIMERSLACK
print("%.3f (%.3f with the default timer slack)" % (floor(), default))'
    else
        echo "n/a"
    fi
}

# Runs one loopback diagnostic from the open debug panel; prints "wall cpu_ns".
run_diagnostic() {
    local pid=$1 main=$2 debug=$3 help t0 c0 t1 c1
    c0=$(cpu_ns "$pid"); t0=$(now_ns)
    click_at "$debug" 116 331  # Diag Go
    key_to "$main" F1          # held back until the diagnostic has ended
    # No test of 10000 rounds ends before its waits: the window search, which costs the X
    # server and a core each time, starts only then, so that it does not slow what it measures.
    sleep "$(awk -v m="$mandated_wait" 'BEGIN { print m - 0.5 }')"
    for _ in $(seq 20000); do
        help=$(window Help)
        [ -n "$help" ] && break
        sleep 0.02
    done
    t1=$(now_ns); c1=$(cpu_ns "$pid")
    [ -n "$help" ] || { echo "the diagnostic did not end" >&2; return 1; }
    echo "$((t1 - t0)) $((c1 - c0))"
    # The help panel's Close button, so that the next end shows again.
    click_at "$help" 256 347
    for _ in $(seq 50); do [ -z "$(window Help)" ] && break; sleep 0.1; done
}

# Starts the program in a fresh working folder with a settings file (so no start-up message
# box); sets $pid and $main. Arguments: folder name, command.
start_program() {
    local dir=$work/$1
    shift
    mkdir -p "$dir"
    printf 'VELD_5170-EV_ConfigData V1.0.0\nDATA_SELECT 0\n' >"$dir/settings.cfg"
    (cd "$dir" && exec "$@" >"$dir/stdout.txt" 2>&1) &
    pid=$!
    program=$pid
    wait_window "PRBS Generator VELD_5170-EV.*"
    sleep 3
    main=$(window "PRBS Generator VELD_5170-EV.*")
}
stop_program() {
    kill -TERM "$pid"
    wait "$pid" || true
    program=""
}
open_debug_panel() {
    key_to "$main" F9
    wait_window "Debug Panel -- VELD_5170-EV"
    debug=$(window "Debug Panel -- VELD_5170-EV")
    sleep 2
}

# A message box while the event loop runs: on a board whose reads all come back empty, a pin
# driven from the debug panel runs out of its write attempts and the program shows "Bug
# Detected". Arguments: folder name, command.
measure_message_box() {
    local name=$1 box
    shift
    start_program "$name-box" "$@"
    open_debug_panel
    click_at "$debug" 52 163  # SCK
    wait_window "Bug Detected"
    box=$(window "Bug Detected")
    sleep 2
    echo "message box open:   $(idle_figures "$pid")"
    key_to "$box" Return
    sleep 1
    stop_program
}

# Without a board to fault: the message box at start-up, when no settings file is found.
measure_startup_box() {
    local name=$1 dir=$work/$1-startup-box box
    shift
    mkdir -p "$dir"
    (cd "$dir" && exec "$@" >"$dir/stdout.txt" 2>&1) &
    pid=$!
    program=$pid
    wait_window "Restore Error"
    box=$(window "Restore Error")
    sleep 2
    echo "message box open:   $(idle_figures "$pid") (the start-up message box)"
    key_to "$box" Return
    sleep 1
    stop_program
}

measure_program() {
    local name=$1 can_diagnose=$2 rss0 sum_wall=0 sum_cpu=0 i line
    shift 2
    start_program "$name" "$@"
    rss0=$(rss_mib "$pid")
    echo "main panel:         $(idle_figures "$pid")"
    open_debug_panel
    echo "debug panel open:   $(idle_figures "$pid")"
    if [ "$can_diagnose" = yes ] && [ "$diagnostics" -gt 0 ]; then
        click_at "$debug" 76 293  # RdWrErRt
        echo "sleep floor:        wall/waits $(sleep_floor) for plain 3 ms sleeps on this machine now"
        for i in $(seq "$diagnostics"); do
            line=$(run_diagnostic "$pid" "$main" "$debug")
            sum_wall=$((sum_wall + ${line% *}))
            sum_cpu=$((sum_cpu + ${line#* }))
            awk -v w="${line% *}" -v c="${line#* }" -v m="$mandated_wait" -v i="$i" \
                'BEGIN { printf "  diagnostic %d: wall %.2f s, wall/waits %.3f, CPU %.1f %%\n",
                         i, w / 1e9, w / 1e9 / m, 100 * c / w }'
        done
        awk -v w="$sum_wall" -v c="$sum_cpu" -v m="$mandated_wait" -v n="$diagnostics" \
            'BEGIN { printf "diagnostic:         wall/waits %.3f, CPU %.1f %% of a core (mean of %d)\n",
                     w / 1e9 / m / n, 100 * c / w, n }'
        echo "RSS:                $rss0 MiB at start, $(rss_mib "$pid") MiB after $diagnostics diagnostics"
    else
        [ "$can_diagnose" = yes ] && echo "diagnostic:         not run (--diagnostics 0)" ||
            echo "diagnostic:         not measured (no board on this bridge)"
        echo "RSS:                $rss0 MiB at start, $(rss_mib "$pid") MiB after the idle figures"
    fi
    stop_program
}

wanted() { [ -z "$only" ] || [ "$only" = "$1" ]; }

# Resident memory over a long run: loopback tests one after another, debug panel open.
measure_rss_over_time() {
    local name=$1 t_end n=0 rss0 line
    shift
    start_program "$name-rss" "$@"
    open_debug_panel
    click_at "$debug" 76 293  # RdWrErRt
    rss0=$(rss_mib "$pid")
    echo "RSS:                $rss0 MiB at start ($(rss_kinds "$pid"))"
    t_end=$(( $(date +%s) + rss_minutes * 60 ))
    while [ "$(date +%s)" -lt "$t_end" ]; do
        line=$(run_diagnostic "$pid" "$main" "$debug")
        n=$((n + 1))
        [ $((n % 10)) -eq 0 ] &&
            echo "  after $n tests ($(( (t_end - $(date +%s)) / 60 )) min left): $(rss_mib "$pid") MiB ($(rss_kinds "$pid"))"
    done
    echo "RSS:                $rss0 MiB at start, $(rss_mib "$pid") MiB after $n tests in" \
        "$rss_minutes min ($(rss_kinds "$pid"))"
    stop_program
}

if [ "$rss_minutes" -gt 0 ]; then
    if wanted sim; then
        echo "== veld5170-sim (Virtual bench window open), $rss_minutes min"
        measure_rss_over_time veld5170-sim "$bin/veld5170-sim"
    fi
    if wanted usb; then
        echo "== veld5170 (over the virtual USB bridge), $rss_minutes min"
        LD_LIBRARY_PATH="$usbsim" measure_rss_over_time veld5170 "$bin/veld5170"
    fi
    exit 0
fi

if wanted sim; then
echo "== veld5170-sim (Virtual bench window open)"
cat >"$work/empty-reads.toml" <<'EOF2'
[[bridge]]
description = "VELD_5170-EV"
serial = "TV5170A7"
board = true

[[fault]]
op = "FT_Read"
kind = "short_read"
limit = 0
always = true
EOF2
measure_program veld5170-sim yes "$bin/veld5170-sim"
measure_message_box veld5170-sim "$bin/veld5170-sim" --bench "$work/empty-reads.toml"
fi
if ! wanted usb; then
    :
elif [ -e "$usbsim/libusb-1.0.so.0" ]; then
    echo "== veld5170 (over the virtual USB bridge)"
    LD_LIBRARY_PATH="$usbsim" measure_program veld5170 yes "$bin/veld5170"
else
    echo "== veld5170 (no board)"
    measure_program veld5170 no "$bin/veld5170"
fi
wanted usb && measure_startup_box veld5170 "$bin/veld5170"

wanted log || exit 0
echo "== debug log"
if [ -x "$root/build/bin/veld_log_append" ]; then
    "$root/build/bin/veld_log_append"
else
    echo "log append:         not measured (build veld_log_append: -DVELD_BUILD_BENCHMARKS=ON)"
fi
