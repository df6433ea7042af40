#!/usr/bin/env bash
# veld5170.exe from start to exit under Wine on a virtual desktop (openbox), with the virtual
# board's ftd2xx.dll beside it, driven the way a user drives it:
#  - the main window appears with its title, and the board is configured with the pattern of
#    the settings file (PRBS15): the pin trace decodes in sigrok-cli's SPI decoder to the seven
#    switch writes on chip select 3 and the presence check after them;
#  - F9 opens the debug panel, and its pin boxes move their lines (each click a pin command);
#  - F5 sends the reset pulse (three more switch writes);
#  - a second copy says why it will not start and leaves with status 1 after its 2 s, both from
#    a console and started as Explorer starts it (no console, no standard handles: its two
#    lines then show in a small window);
#  - the operator chooses the other pattern, and every way of leaving (the close box, File >
#    Exit, a log-off as Windows sends it) replaces settings.cfg with the new pattern and leaves
#    with status 0; a log-off that another program cancels leaves the program running;
#  - without ftd2xx.dll a message names FTDI's D2XX driver, and the program stays up.
#   start_to_exit.sh BIN_DIR    (veld5170.exe, main.uir, ftd2xx.dll and the test tools
#                                explorer_start.exe and session_end.exe)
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
# the user's with the settings of an earlier run (PRBS15).
place_program "$bin" "$work" 1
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
settings_id() { stat -c '%i %Y.%y' settings.cfg; }
# choose_pattern WINDOW: the operator opens the pattern ring with a click and picks the other
# pattern with an arrow key and Enter; four switch writes follow (the pattern, the reset pulse).
choose_other_pattern() {
    local before
    before=$(switch_writes)
    xdotool windowactivate --sync "$1" 2>/dev/null || true
    client_origin "$1"
    # The ring's place in main.uir: [37, 129, 85, 22].
    xdotool mousemove --sync $((X + 169)) $((Y + 48)) click 1
    sleep 0.3
    if grep -q '^DATA_SELECT 1' settings.cfg; then xdotool key Up; else xdotool key Down; fi
    xdotool key Return mousemove 0 0
    wait_for 10 writes_at_least $((before + 4)) || fail "choosing the pattern sent no switch writes"
}
# check_saved PATTERN ID_BEFORE HOW: settings.cfg holds PATTERN, as a new file, and no copy.
check_saved() {
    grep -qx "DATA_SELECT $1" settings.cfg ||
        fail "$3: settings.cfg says '$(tail -n1 settings.cfg)', not DATA_SELECT $1"
    [ "$(settings_id)" != "$2" ] || fail "$3: settings.cfg was not replaced"
    ls "$work/user" | grep -q '\.new-' && fail "$3: the save left a temporary file behind"
    echo "$3: settings.cfg replaced, DATA_SELECT $1"
}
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

# The same started as Explorer starts it: no console and no standard handles to print to. The
# two lines show in a small window of the copy's own for its 2 s.
status=0
wine "$bin/explorer_start.exe" "$(winepath -w "$work/app/veld5170.exe")" \
    > "$work/out-explorer.txt" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "the second copy started as Explorer does left with status $status"
grep -q "^window: .*Program Already Running\.\.\. *Multiple Executions are Disallowed\." \
    "$work/out-explorer.txt" || fail "the second copy started as Explorer does showed no window"
echo "second copy started as Explorer does: $(grep -m1 '^window:' "$work/out-explorer.txt")"

# The operator chooses PRBS7; the close box (openbox asks the window to close with Alt+F4, as a
# click on its X does) saves it.
before=$(settings_id)
choose_other_pattern "$main"
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
status=0
wait_for 20 ended "$pid" || fail "the close box did not end the program"
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "exit status $status after the close box"
check_saved 0 "$before" "close box"

decoded=$(sigrok-cli -I vcd -i "$work/trace.vcd" \
    -P spi:clk=SCK:mosi=SDO:cs=CS3:cpol=0:cpha=0:bitorder=msb-first:cs_polarity=active-low \
    -A spi=mosi-data | awk '{print $2}' | head -n 9 | tr '\n' ' ')
echo "SPI on chip select 3 at the connect: $decoded"
# The configuration's seven writes, then the first presence check right after them: the
# marker and the byte last written (04).
[ "$decoded" = "01 01 00 04 04 05 04 A5 04 " ] || fail "the trace decodes to '$decoded'"

# start_program: starts veld5170.exe and waits for its main window and the board's set-up.
start_program() {
    : > "$work/usb.jsonl"
    wine "$work/app/veld5170.exe" > "$work/out-$1.txt" 2>&1 &
    pid=$!
    wait_window "^$main_title\$"
    main=$(window "^$main_title\$")
    wait_for 20 writes_at_least 7 || fail "$1: only $(switch_writes) switch writes at the start"
}
leave_status() {
    status=0
    wait_for 20 ended "$pid" || fail "$1 did not end the program"
    wait "$pid" || status=$?
    pid=""
    [ "$status" -eq 0 ] || fail "exit status $status after $1"
}

# File > Exit, from the keyboard: Alt+F opens the menu with Exit, its one item, marked; Enter
# picks it.
start_program file-exit
before=$(settings_id)
choose_other_pattern "$main"
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key --clearmodifiers alt+f
sleep 0.3
xdotool key Return
leave_status "File > Exit"
check_saved 1 "$before" "File > Exit"

# A log-off that another program cancels: the question is answered yes, the end never comes
# (WM_ENDSESSION with FALSE), and the program goes on; then the log-off that goes through.
start_program logoff
before=$(settings_id)
choose_other_pattern "$main"
wine "$bin/session_end.exe" cancel "$main_title" > "$work/out-cancel.txt" 2>&1 ||
    fail "the cancelled log-off's messages were not delivered"
grep -q "WM_QUERYENDSESSION: FALSE" "$work/out-cancel.txt" && fail "the program refused a log-off"
sleep 1
kill -0 "$pid" 2>/dev/null || fail "a cancelled log-off ended the program"
[ -n "$(window "^$main_title\$")" ] || fail "a cancelled log-off took the main window away"
[ "$(settings_id)" = "$before" ] || fail "a cancelled log-off wrote settings.cfg"
echo "cancelled log-off: the program runs on"
# Still the operator's: F5 sends its reset pulse.
writes=$(switch_writes)
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key --clearmodifiers F5
wait_for 10 writes_at_least $((writes + 3)) || fail "after a cancelled log-off F5 did nothing"
wine "$bin/session_end.exe" end "$main_title" > "$work/out-logoff.txt" 2>&1 ||
    fail "the log-off's messages were not delivered"
leave_status "the log-off"
check_saved 0 "$before" "log-off"

# The log-off as Wine's own session end sends it to every program.
start_program session-end
before=$(settings_id)
choose_other_pattern "$main"
wineboot --end-session >/dev/null 2>&1 || true
leave_status "Wine's end of session"
check_saved 1 "$before" "end of session"
wineserver -w 2>/dev/null || true
wine cmd /c exit >/dev/null 2>&1 || true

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
