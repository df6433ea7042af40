#!/usr/bin/env bash
# Shows what veld5170 does with a board the user may not open, with no board and no udev rule
# at hand. veld5170 runs on the libusb stand-in with a bench whose one bridge refuses the user
# (no_access), in a private mount namespace where /sys/bus/usb/devices holds that bridge's
# "product" and "serial" files, as Linux shows every plugged device to every user. The program
# finds the board through them, says once on standard output (and in the debug panel's log)
# that it may not open it and which udev rule to install, and the USB LED's tooltip says the
# same while it lasts. Needs unshare (util-linux) and user namespaces; nothing outside the
# namespace is touched.
#   scripts/no-access-demo.sh [BUILD_DIR]   (default build, after a build of everything)
set -euo pipefail
# The program runs in the caller's folder, where it reads and saves its settings file.
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
program=$build/bin/veld5170
standin=$build/usbsim
if [ ! -x "$program" ] || [ ! -e "$standin/libusb-1.0.so.0" ]; then
    echo "no-access-demo: build veld5170 and the libusb stand-in first (scripts/test.sh)" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/bench.toml" <<'BENCH'
[[bridge]]
description = "VELD_5170-EV"
serial = "TV5170A7"
no_access = true
BENCH

# The stand-in puts its bridges on bus 1, each at the hub port of its place in the bench, so
# the kernel would name this one 1-1. /sys/bus/usb may be missing altogether (a machine or a
# container without USB): then a tmpfs over /sys/bus gives it.
inner='
set -e
if [ -d /sys/bus/usb/devices ]; then
    mount -t tmpfs usb-stand-in /sys/bus/usb/devices
else
    mount -t tmpfs usb-stand-in /sys/bus
    mkdir -p /sys/bus/usb/devices
fi
mkdir /sys/bus/usb/devices/1-1
echo VELD_5170-EV >/sys/bus/usb/devices/1-1/product
echo TV5170A7 >/sys/bus/usb/devices/1-1/serial
exec "$@"
'
# Not exec'd, so that the trap removes the bench file when the program ends; the shell and
# env exec on to the program, which Ctrl-C or a TERM to this script reaches as a TERM and
# ends through its exit sequence.
unshare --map-root-user --mount sh -c "$inner" no-access-demo \
    env LD_LIBRARY_PATH="$standin" VELD_USBSIM_BENCH="$work/bench.toml" "$program" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null' INT TERM HUP
status=0
wait "$child" || status=$?
# A signal ends the first wait early; the second waits for the program to leave.
if kill -0 "$child" 2>/dev/null; then
    status=0
    wait "$child" || status=$?
fi
exit "$status"
