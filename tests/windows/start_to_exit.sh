#!/usr/bin/env bash
# veld5170.exe from start to exit under Wine on a virtual desktop (openbox), with the virtual
# board's ftd2xx.dll beside it, driven the way a user drives it:
#  - the main window appears with its title, and the board is configured: the pin trace
#    decodes in sigrok-cli's SPI decoder to the seven switch writes on chip select 3 and the
#    presence checks after them;
#  - F9 opens the debug panel, and its pin boxes move their lines (each click a pin command);
#  - F5 sends the reset pulse (three more switch writes);
#  - a second copy says why it will not start and leaves with status 1 after its 2 s;
#  - the close box saves settings.cfg and leaves with status 0;
#  - without ftd2xx.dll a message names FTDI's D2XX driver, and the program stays up.
#   start_to_exit.sh BIN_DIR    (veld5170.exe, main.uir and ftd2xx.dll)
set -euo pipefail
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=../../scripts/lib/wine_desktop.sh
. "$root/scripts/lib/wine_desktop.sh"

work=$(mktemp -d)
pid=""
finish() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    stop_wine_desktop
    [ -n "${KEEP_WORK:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap finish EXIT
fail() {
    echo "FAIL: $*"
    for f in "$work"/out*.txt; do [ -f "$f" ] && sed "s|^|  $(basename "$f"): |" "$f"; done
    [ -n "${DISPLAY:-}" ] && import -window root "$work/failure.png" 2>/dev/null &&
        echo "screen at the failure: $work/failure.png (KEEP_WORK=1 keeps it)"
    exit 1
}

# A Windows folder tree of its own: no other run's mutex or window meets this one.
start_wine_desktop "$work" "$work/wine" || fail "Xvfb did not start"

# The program as a user unpacks it, with the virtual board beside it, started from a folder of
# the user's with the settings of an earlier run (PRBS7).
place_program "$bin" "$work" 0
export VELD_USBSIM_TRACE="$work/trace.vcd" VELD_USBSIM_LOG="$work/usb.jsonl"

window() {
    xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n 1
}
wait_window() {
    for _ in $(seq 300); do
        [ -n "$(window "$1")" ] && return 0
        sleep 0.1
    done
    fail "no window \"$1\" appeared"
}
switch_writes() {
    grep -c '"data":"80F0FB820FCF110000' "$work/usb.jsonl" 2>/dev/null || true
}
pin_commands() {
    grep -cE '"data":"80[0-9A-F]{4}82[0-9A-F]{4}"' "$work/usb.jsonl" 2>/dev/null || true
}
writes_at_least() { [ "$(switch_writes)" -ge "$1" ]; }
pin_commands_above() { [ "$(pin_commands)" -gt "$1" ]; }
ended() { ! kill -0 "$1" 2>/dev/null; }
wait_for() {  # wait_for SECONDS COMMAND...: until the command succeeds
    local n=$(($1 * 10))
    shift
    for _ in $(seq "$n"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

started=$(date +%s.%N)
wine "$work/app/veld5170.exe" > "$work/out.txt" 2>&1 &
pid=$!
main_title="PRBS Generator VELD_5170-EV         TORVELIK"
wait_window "^$main_title\$"
shown=$(date +%s.%N)
echo "main window after $(awk "BEGIN { printf \"%.1f\", $shown - $started }") s"
wait_for 20 writes_at_least 7 || fail "only $(switch_writes) switch writes reached the bridge"

# F9: the debug panel; its pin boxes, each checked and cleared again.
main=$(window "^$main_title\$")
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key --clearmodifiers F9
debug_title="Debug Panel -- VELD_5170-EV"
wait_window "^$debug_title\$"
debug=$(window "^$debug_title\$")
for box in "SCK 52 163" "SDO 72 163" "CS_SW1 53 220"; do
    read -r name top left <<<"$box"
    for _ in 1 2; do
        before=$(pin_commands)
        # The client area's place on the screen. (xdotool's own figure is off by the title bar
        # for Wine's windows, whose gravity it does not account for.)
        eval "$(xwininfo -id "$debug" |
            awk '/Absolute upper-left X/ { print "X=" $4 } /Absolute upper-left Y/ { print "Y=" $4 }')"
        xdotool mousemove --sync $((X + left)) $((Y + top)) click 1 mousemove 0 0
        wait_for 10 pin_commands_above "$before" || fail "a click on $name sent no pin command"
    done
done

# F5 on the main window: the reset pulse, three switch writes.
before=$(switch_writes)
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key --clearmodifiers F5
wait_for 10 writes_at_least $((before + 3)) || fail "F5 sent no reset pulse"
import -window root "$work/desktop.png" 2>/dev/null || true

# A second copy: its two lines, status 1, after its 2 s.
second_start=$(date +%s.%N)
status=0
wine "$work/app/veld5170.exe" > "$work/out-second.txt" 2>&1 || status=$?
second_took=$(awk "BEGIN { printf \"%.1f\", $(date +%s.%N) - $second_start }")
[ "$status" -eq 1 ] || fail "the second copy left with status $status"
grep -q "Program Already Running" "$work/out-second.txt" || fail "the second copy said nothing"
echo "second copy: status 1 after $second_took s"

# The close box: openbox asks the window to close (Alt+F4), as a click on its X does.
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
status=0
wait_for 20 ended "$pid" || fail "the close box did not end the program"
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "exit status $status after the close box"
grep -q '^DATA_SELECT 0' settings.cfg || fail "settings.cfg not written at exit"
ls "$work/user" | grep -q '\.new-' && fail "the save left a temporary file behind"

decoded=$(sigrok-cli -I vcd -i "$work/trace.vcd" \
    -P spi:clk=SCK:mosi=SDO:cs=CS3:cpol=0:cpha=0:bitorder=msb-first:cs_polarity=active-low \
    -A spi=mosi-data | awk '{print $2}' | head -n 7 | tr '\n' ' ')
echo "SPI on chip select 3 at the connect: $decoded"
# The configuration's seven writes, then the presence checks: each the marker and the byte
# last written (00), the first right after the configuration.
[[ "$decoded" =~ ^"01 01 00 00 00 01 00 "("A5 00 ")+$ ]] ||
    fail "the trace decodes to '$decoded'"

# Without FTDI's driver: the message, once, and the program stays up with the LED off.
rm "$work/app/ftd2xx.dll"
wine "$work/app/veld5170.exe" > "$work/out-nodriver.txt" 2>&1 &
pid=$!
wait_window "^Error\$"
import -window root "$work/no-driver.png" 2>/dev/null || true
xdotool windowactivate --sync "$(window "^Error\$")" 2>/dev/null || true
xdotool key --clearmodifiers Return
sleep 3
kill -0 "$pid" 2>/dev/null || fail "the program ended without the driver"
[ -z "$(window "^Error\$")" ] || fail "the message came again"
main=$(window "^$main_title\$")
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
status=0
wait_for 20 ended "$pid" || fail "the program without the driver did not leave"
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "exit status $status without the driver"
[ -n "${SCREENSHOTS:-}" ] && cp "$work/desktop.png" "$work/no-driver.png" "$SCREENSHOTS/"
echo "PASS"
