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
#                      [--only sim|usb|log] [--wm none|openbox] [--rss-minutes N]
#
# --rss-minutes N measures only the resident memory of each program over N minutes of
# loopback tests run one after another with the debug panel open (a line every ten tests).
#
# --bin takes the programs (and the libusb stand-in) from another folder (for instance a copy
# of an earlier build, to compare); the log measure always comes from this build.
#
# Each part runs twice: on a bare X server and under a window manager (openbox), as a user has
# it (--wm none|openbox picks one).
#
# Wake-ups are context switches, voluntary (each sleep ends in one) and involuntary (a thread
# put off its core), of all the program's threads, those that came or went during the spell
# included (scripts/lib/proc_figures.py looks at every thread every 10 ms), and of its main
# thread alone; CPU is their run time from /proc/PID/task/*/schedstat. Beside them stands the
# floor the program's causes set: its timers' ticks and the timed waits it makes (mandated
# waits, and on the USB stand-in each transfer's wait for the chip), counted with strace in a
# spell of its own after the measured one. The diagnostic's end is seen
# from outside: F1 is pressed as it starts, and the help panel, which the program opens only
# once the diagnostic's callback has returned, shows when it ends (polled every 20 ms); how late
# the help panel is seen after F1 at rest is taken off the diagnostic's wall, whose clock starts
# at the click on Diag Go.
# veld5170 (the build for real boards) is measured without a board, unless the virtual USB
# bridge (libusb-1.0 stand-in) is built, in which case it runs over that.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=20
diagnostics=10
build=1
only=""
wms="none openbox"
rss_minutes=0
bin=$root/build/bin
usbsim=$root/build/usbsim
while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) seconds=$2; shift 2 ;;
        --only) only=$2; shift 2 ;;
        --wm) wms=$2; shift 2 ;;
        --rss-minutes) rss_minutes=$2; shift 2 ;;
        --diagnostics) diagnostics=$2; shift 2 ;;
        --no-build) build=0; shift ;;
        --bin) bin=$(cd "$2" && pwd); usbsim=$bin; shift 2 ;;
        *) echo "usage: $0 [--seconds N] [--diagnostics N] [--no-build] [--bin DIR]" \
                "[--only sim|usb|log] [--wm none|openbox] [--rss-minutes N]" >&2
           exit 2 ;;
    esac
done

# How late the end of a diagnostic is seen (measure_end_marker); none until measured.
end_marker_ns=0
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
wm=""
program=""
desktop_down() {
    [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    [ -n "$wm" ] && wait "$wm" 2>/dev/null || true
    [ -n "$xvfb" ] && wait "$xvfb" 2>/dev/null || true
    wm=""
    xvfb=""
}
cleanup() {
    if [ -n "$program" ] && kill -0 "$program" 2>/dev/null; then
        kill -TERM "$program" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
    fi
    desktop_down
    rm -rf "$work"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=xcb

# A display of our own (Xvfb takes a number no other server holds, see lib/xvfb.sh), bare or
# with openbox on its stock settings, kept away from the user's own.
desktop_up() {
    start_xvfb "$work" 1920x1080x24 || { echo "Xvfb did not start" >&2; exit 1; }
    [ "$1" = openbox ] || return 0
    XDG_CONFIG_HOME="$work/openbox-config" openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm=$!
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
        sleep 0.1
    done
    echo "openbox did not start" >&2
    exit 1
}

# --- Figures of one process -------------------------------------------------------------------
# Nanoseconds on a CPU, every thread, those that ended included (clock ticks of /proc/PID/stat).
cpu_ns() {
    awk -v hz="$(getconf CLK_TCK)" '{sub(/.*\) /, ""); printf "%.0f\n", ($12 + $13) * 1e9 / hz}' \
        /proc/"$1"/stat 2>/dev/null || true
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

# Prints "CPU % switches/s (...)" over $seconds of rest, then the floor the program's causes
# set (timer ticks per second given as $2, plus the timed waits counted meanwhile). Qt's helper
# threads (the X event reader, the pool that converts large window images) wake with the
# repaints the main thread asks for.
idle_figures() {
    local pid=$1 ticks=$2 f cpu sw vol invol mvol minvol threads came went stat waits
    f=$(python3 scripts/lib/proc_figures.py "$pid" "$seconds")
    read -r cpu sw vol invol mvol minvol threads came went stat <<<"$f"
    waits=$(timed_waits_per_s "$pid")
    awk -v c="$cpu" -v sw="$sw" -v v="$vol" -v i="$invol" -v mv="$mvol" -v mi="$minvol" \
        -v th="$threads" -v came="$came" -v went="$went" -v st="$stat" -v t="$seconds" \
        -v ticks="$ticks" -v waits="$waits" \
        'BEGIN { printf "CPU %.2f %% of a core (%.2f %% by /proc/PID/stat), %.1f wake-ups/s (%.1f voluntary + %.1f involuntary; main thread %.1f + %.1f/s; %d threads, %d came and %d went)\n",
                 100 * c / t / 1e9, 100 * st / t / 1e9, sw / t, v / t, i / t, mv / t, mi / t, th, came, went
                 printf "                    floor %.1f/s: %.1f timer ticks + %.1f timed waits", ticks + waits, ticks, waits }'
}

# Timed waits (clock_nanosleep, nanosleep) of every thread per second, counted by strace over
# a few seconds; "0" when strace cannot attach.
timed_waits_per_s() {
    local pid=$1 out=$work/strace.txt spell=4 tracer
    command -v strace >/dev/null || { echo 0; return; }
    strace -f -qq -c -e trace=clock_nanosleep,nanosleep -o "$out" -p "$pid" 2>/dev/null &
    tracer=$!
    sleep "$spell"
    kill -INT "$tracer" 2>/dev/null || true
    wait "$tracer" 2>/dev/null || true
    # "% time  seconds  usecs/call  calls  [errors]  syscall"
    awk -v t="$spell" '$NF ~ /nanosleep$/ {n += $4} END {printf "%.1f", n / t}' "$out" \
        2>/dev/null || echo 0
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
# Sets aim_x, aim_y to (top, left) of window $1's client area, the window raised first: under
# a window manager another window (the bench's) may lie over it.
aim_at() {
    local win=$1 top=$2 left=$3
    xdotool windowraise "$win" 2>/dev/null || true
    xdotool sleep 0.2
    client_origin "$win"
    aim_x=$((X + left)); aim_y=$((Y + top))
}
click_at() {
    aim_at "$@"
    xdotool mousemove --sync "$aim_x" "$aim_y" click 1
}
key_to() {
    xdotool windowfocus --sync "$1" 2>/dev/null || true
    xdotool key --clearmodifiers "$2"
}

# What the machine itself allows: plain sleeps of 3 ms for $1 seconds, wall divided by what
# was asked, with the 1 ns timer slack the programs ask for (and, with a second argument, the
# kernel's default 50 us as well), by a small C program (lib/sleep_floor.c). On a busy machine
# each wake-up waits for a core, and no program can do better than this; it is taken while
# the diagnostic runs, since the load of a shared machine changes from minute to minute.
cc -O2 -o "$work/sleep_floor" scripts/lib/sleep_floor.c
sleep_floor() {
    if [ $# -gt 1 ]; then
        echo "$("$work/sleep_floor" "$1") ($("$work/sleep_floor" "$1" default) with the default timer slack)"
    else
        "$work/sleep_floor" "$1"
    fi
}

# Closes the help panel with its Close button, so that the next end shows again.
close_help() {
    click_at "$1" 256 347
    for _ in $(seq 50); do [ -z "$(window Help)" ] && break; sleep 0.1; done
}
# Sets end_marker_ns: how long after F1 the help panel is seen, at rest (the least of three).
# The diagnostic's end is seen the same way, so that much of its wall is the measure's own.
measure_end_marker() {
    local main=$1 t0 t1 help
    end_marker_ns=""
    for _ in 1 2 3; do
        xdotool windowfocus --sync "$main" 2>/dev/null || true
        t0=$(now_ns)
        xdotool key --clearmodifiers F1
        for _ in $(seq 500); do
            help=$(window Help)
            [ -n "$help" ] && break
            sleep 0.02
        done
        t1=$(now_ns)
        [ -n "$help" ] || { echo "F1 opened no help panel" >&2; return 1; }
        [ -z "$end_marker_ns" ] || [ "$((t1 - t0))" -lt "$end_marker_ns" ] &&
            end_marker_ns=$((t1 - t0))
        close_help "$help"
    done
}

# Runs one loopback diagnostic from the open debug panel, the sleep floor measured beside it;
# prints "wall cpu_ns floor", the wall without the end marker's latency.
run_diagnostic() {
    local pid=$1 main=$2 debug=$3 help t0 c0 t1 c1 floor_pid
    # The clock starts at the click itself: raising the window and finding where to click
    # (a fifth of a second) are the measure's own work, not the program's.
    aim_at "$debug" 116 331  # Diag Go
    c0=$(cpu_ns "$pid"); t0=$(now_ns)
    xdotool mousemove --sync "$aim_x" "$aim_y" click 1
    key_to "$main" F1          # held back until the diagnostic has ended
    sleep_floor "$(awk -v m="$mandated_wait" 'BEGIN { print m - 4 }')" >"$work/floor.txt" &
    floor_pid=$!
    # No test of 10000 rounds ends before its waits: the window search, which costs the X
    # server and a core each time, starts only then, so that it does not slow what it measures.
    sleep "$(awk -v m="$mandated_wait" 'BEGIN { print m - 0.5 }')"
    for _ in $(seq 20000); do
        help=$(window Help)
        [ -n "$help" ] && break
        sleep 0.02
    done
    t1=$(now_ns); c1=$(cpu_ns "$pid")
    wait "$floor_pid" || true
    [ -n "$help" ] || { echo "the diagnostic did not end" >&2; return 1; }
    # A test that took less than its waits never ran (a click that missed Diag Go).
    [ "$((t1 - t0))" -ge "$(awk -v m="$mandated_wait" 'BEGIN { printf "%.0f", m * 1e9 }')" ] ||
        { echo "the diagnostic did not run (it ended before its waits)" >&2; return 1; }
    echo "$((t1 - t0 - end_marker_ns)) $((c1 - c0)) $(cat "$work/floor.txt")"
    close_help "$help"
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
    # veld5170-sim's titles end with " (virtual board)".
    wait_window "Debug Panel -- VELD_5170-EV.*"
    debug=$(window "Debug Panel -- VELD_5170-EV.*")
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
    echo "message box open:   $(idle_figures "$pid" "$box_ticks")"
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
    if ! wait_window "Restore Error"; then
        echo "message box open:   not measured (no start-up message box seen)"
        stop_program
        return 0
    fi
    box=$(window "Restore Error")
    sleep 2
    echo "message box open:   $(idle_figures "$pid" 0) (the start-up message box)"
    key_to "$box" Return
    sleep 1
    stop_program
}

# Arguments: folder name, whether it can run the diagnostic, timer ticks per second with the
# main panel (the bench window's refresh included), command.
measure_program() {
    local name=$1 can_diagnose=$2 ticks=$3 rss0 sum_wall=0 sum_cpu=0 sum_ratio=0 i line w c f
    shift 3
    start_program "$name" "$@"
    rss0=$(rss_mib "$pid")
    echo "main panel:         $(idle_figures "$pid" "$ticks")"
    # The Virtual bench closed (by the window manager's Alt+F4, so only under one): its
    # refresh stops; Ctrl+B brings it back for what follows.
    if [ "$name" = veld5170-sim ] && [ "$desktop" = openbox ]; then
        local bench
        bench=$(window "Virtual bench.*")
        xdotool windowactivate --sync "$bench" 2>/dev/null || true
        xdotool key --clearmodifiers alt+F4
        sleep 2
        echo "bench closed:       $(idle_figures "$pid" "$main_ticks")"
        key_to "$main" ctrl+b
        sleep 2
    fi
    open_debug_panel
    echo "debug panel open:   $(idle_figures "$pid" "$((ticks + debug_ticks))")"
    if [ "$can_diagnose" = yes ] && [ "$diagnostics" -gt 0 ]; then
        click_at "$debug" 76 293  # RdWrErRt
        measure_end_marker "$main"
        awk -v e="$end_marker_ns" 'BEGIN { printf "end marker:         the help panel seen %.0f ms after F1 at rest, taken off each wall below\n", e / 1e6 }'
        echo "sleep floor:        wall/waits $(sleep_floor 3 default) for plain 3 ms sleeps before the tests"
        for i in $(seq "$diagnostics"); do
            line=$(run_diagnostic "$pid" "$main" "$debug")
            read -r w c f <<<"$line"
            sum_wall=$((sum_wall + w))
            sum_cpu=$((sum_cpu + c))
            sum_ratio=$(awk -v s="$sum_ratio" -v w="$w" -v f="$f" -v m="$mandated_wait" \
                'BEGIN { printf "%.6f", s + w / 1e9 / m / f }')
            awk -v w="$w" -v c="$c" -v f="$f" -v m="$mandated_wait" -v i="$i" \
                'BEGIN { printf "  diagnostic %d: wall %.2f s, wall/waits %.3f, sleep floor meanwhile %.3f, ratio %.3f, CPU %.1f %%\n",
                         i, w / 1e9, w / 1e9 / m, f, w / 1e9 / m / f, 100 * c / w }'
        done
        awk -v w="$sum_wall" -v c="$sum_cpu" -v r="$sum_ratio" -v m="$mandated_wait" -v n="$diagnostics" \
            'BEGIN { printf "diagnostic:         wall/waits %.3f, %.3f x the sleep floor, CPU %.1f %% of a core (mean of %d)\n",
                     w / 1e9 / m / n, r / n, 100 * c / w, n }'
        echo "after the tests:    $(idle_figures "$pid" "$((ticks + debug_ticks))")"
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

# Timer ticks per second (the panels' timers in ui/resource/main.uir, the bench window's refresh
# in sim/ui/bench_window.h): the supervisor's 0.5 s, the debug panel's 0.2 s refresh while it
# is open, the bench window's 100 ms. While a message box waits, the panels' timers wait with
# it and only the bench window's runs.
readonly main_ticks=2 debug_ticks=5 box_ticks=10 sim_ticks=$((2 + 10))

if [ "$rss_minutes" -gt 0 ]; then
    desktop_up none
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
for desktop in $wms; do
    desktop_up "$desktop"
    [ "$desktop" = openbox ] && under="under openbox" || under="without a window manager"
    if wanted sim; then
        echo "== veld5170-sim (Virtual bench window open, and closed under openbox), $under"
        measure_program veld5170-sim yes "$sim_ticks" "$bin/veld5170-sim"
        measure_message_box veld5170-sim "$bin/veld5170-sim" --bench "$work/empty-reads.toml"
    fi
    if ! wanted usb; then
        :
    elif [ -e "$usbsim/libusb-1.0.so.0" ]; then
        echo "== veld5170 (over the virtual USB bridge), $under"
        LD_LIBRARY_PATH="$usbsim" measure_program veld5170 yes "$main_ticks" "$bin/veld5170"
    else
        echo "== veld5170 (no board), $under"
        measure_program veld5170 no "$main_ticks" "$bin/veld5170"
    fi
    wanted usb && measure_startup_box veld5170 "$bin/veld5170"
    desktop_down
done

wanted log || exit 0
echo "== debug log"
if [ -x "$root/build/bin/veld_log_append" ]; then
    "$root/build/bin/veld_log_append"
else
    echo "log append:         not measured (build veld_log_append: -DVELD_BUILD_BENCHMARKS=ON)"
fi
