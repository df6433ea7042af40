#!/usr/bin/env bash
# veld5170, the build for real boards, from start to exit in real Qt windows on a virtual
# display, its libftdi1 backend driving Debian's libftdi1 over the libusb stand-in. Checks
# that it connects and configures the board, leaves through its exit sequence on SIGTERM
# (settings saved, status 0), and that the pin trace decodes in sigrok-cli's SPI decoder to the
# seven switch writes of the configuration on chip select 3 and the presence checks after them,
# and that the debug panel's SCK,
# SDO and CS_SW1 boxes move their lines in that trace (and SDI, an input, sends its command
# and moves none), and that the exit's bit-mode reset hands the lines back to the chip's
# UART: TXD (SCK) and RTS# (SDI) driven high, SDO on its pull-up, CS3 high throughout.
#   hardware_build_run.sh VELD5170 USBSIM_DIR
set -euo pipefail
program=$1
usbsim_dir=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../scripts/lib/xvfb.sh
. "$here/../../scripts/lib/xvfb.sh"

work=$(mktemp -d)
xvfb=""
pid=""
cleanup() {
    [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    [ -n "${KEEP_WORK:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

fail() {
    echo "FAIL: $*"
    [ -f out.txt ] && sed 's/^/  program: /' out.txt
    exit 1
}

# A display of its own, on a free number.
# Where no virtual display can start (a machine without the X server's fonts or sockets), the
# run is skipped, as the desktop tests are, rather than failed: CTest reports it (status 77).
if ! start_xvfb "$work" 1280x1024x24; then
    echo "SKIPPED (no virtual display for this test): Xvfb did not start" >&2
    exit 77
fi

# Settings of an earlier run (PRBS7), so that no start-up message waits for an answer.
printf 'VELD_5170-EV_ConfigData V1.0.0\nDATA_SELECT 0\n' > settings.cfg
# For the program only: sigrok-cli loads libusb too, and must not start a bench of its own
# over the same files.
run_env=(env LD_LIBRARY_PATH="$usbsim_dir" VELD_USBSIM_TRACE="$work/trace.vcd"
         VELD_USBSIM_LOG="$work/usb.jsonl")

# The single-instance lock lives in a per-user folder (the runtime folder that
# XDG_RUNTIME_DIR names, else /run/user/UID, else one in the home folder); a copy of the
# program that runs on this machine meanwhile would make this one refuse to start. This run
# has a runtime folder of its own.
mkdir -m 700 runtime
run_env+=(XDG_RUNTIME_DIR="$work/runtime")
"${run_env[@]}" "$program" > out.txt 2>&1 &
pid=$!
# The traffic log is written line by line: wait for the configuration's seventh switch write
# (a 19-byte frame on chip select 3, data clocked out on the falling edge).
writes=0
for _ in $(seq 150); do
    writes=$(grep -c '"data":"80F0FB820FCF110000' usb.jsonl 2>/dev/null || true)
    [ "${writes:-0}" -ge 7 ] && break
    kill -0 "$pid" 2>/dev/null || fail "veld5170 ended early"
    sleep 0.2
done
[ "${writes:-0}" -ge 7 ] || fail "only ${writes:-0} switch writes reached the bridge"

# The debug panel (F9), and its four pin boxes, each checked and cleared again. A box's click
# ends with a pin command (SET_BITS_LOW and SET_BITS_HIGH, 6 bytes) on the bridge.
window() {
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n 1
}
wait_window() {
    for _ in $(seq 100); do
        [ -n "$(window "$1")" ] && return 0
        sleep 0.1
    done
    fail "no window \"$1\" appeared"
}
pin_commands() {
    grep -cE '"data":"80[0-9A-F]{4}82[0-9A-F]{4}"' usb.jsonl || true
}
main_title="PRBS Generator VELD_5170-EV.*"
debug_title="Debug Panel -- VELD_5170-EV"
wait_window "$main_title"
xdotool windowfocus --sync "$(window "$main_title")" 2>/dev/null || true
xdotool key --clearmodifiers F9
wait_window "$debug_title"
debug=$(window "$debug_title")
# Places in the panel's client area (top, left) of each box.
for box in "SCK 52 163" "SDO 72 163" "SDI 92 163" "CS_SW1 53 220"; do
    read -r name top left <<<"$box"
    for _ in 1 2; do
        before=$(pin_commands)
        client_origin "$debug"
        # Away again after the click: a --sync move to where the pointer already is waits
        # for a motion that never comes.
        xdotool mousemove --sync $((X + left)) $((Y + top)) click 1 mousemove 0 0
        for _ in $(seq 100); do
            [ "$(pin_commands)" -gt "$before" ] && break
            sleep 0.1
        done
        [ "$(pin_commands)" -gt "$before" ] || fail "a click on $name sent no pin command"
    done
done

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"
grep -q '^DATA_SELECT 0' settings.cfg || fail "settings.cfg not written at exit"

decoded=$(sigrok-cli -I vcd -i trace.vcd \
    -P spi:clk=SCK:mosi=SDO:cs=CS3:cpol=0:cpha=0:bitorder=msb-first:cs_polarity=active-low \
    -A spi=mosi-data | awk '{print $2}' | tr '\n' ' ')
echo "SPI on chip select 3: $decoded"
# The configuration's seven writes, then the presence checks: each the marker and the byte
# last written (00), the first right after the configuration.
[[ "$decoded" =~ ^"01 01 00 00 00 01 00 "("A5 00 ")+$ ]] ||
    fail "the trace decodes to '$decoded'"

# After the configuration's seventh chip-select pulse, each box moves its own line and no
# other: SCK (ADBUS0), SDO (ADBUS1), and CS_SW1 the switch's chip select (CS3). SDI (ADBUS2)
# is the switch's data output, an input of the bridge: its box sends its pin command like the
# others, but the line stays as the switch drives it.
# The supervisor's presence checks (a chip-select pulse with clocks in it) are left out, with
# the line a checked box holds high that such a frame drops at its start and puts back after.
moves=$(python3 "$here/trace_changes.py" trace.vcd SCK SDO SDI CS3 | python3 -c '
import sys
changes = [line.split() for line in sys.stdin if line.strip()]
rises = 0
start = len(changes)
for i, (name, level) in enumerate(changes):
    if name == "CS3" and level == "1":
        rises += 1
        if rises == 7:
            start = i + 1
            break
out = []
rest = changes[start:]
i = 0
while i < len(rest):
    name, level = rest[i]
    if name == "CS3" and level == "0":
        end = next((j for j in range(i + 1, len(rest)) if rest[j][0] == "CS3"), len(rest))
        inside = [n for n, _ in rest[i + 1:end]]
        if "SCK" in inside:
            after = rest[end + 1][0] if end + 1 < len(rest) else None
            if out and after is not None and out[-1] == after:
                out.pop()
                end += 1
            i = end + 1
            continue
    out.append(name)
    i += 1
print(" ".join(out) + " ")
')
echo "Lines moved by the debug panel's boxes: $moves"
# A presence check that comes while CS_SW1 holds the chip select low takes that low as its
# own frame's and ends it (a frame ends with every chip select high): the box's pair of CS3
# moves is then inside the frame left out.
[ "$moves" = "SCK SCK SDO SDO CS3 CS3 SCK SDO SDI " ] ||
    [ "$moves" = "SCK SCK SDO SDO SCK SDO SDI " ] ||
    fail "the boxes moved '$moves' in the trace"
echo "PASS"
