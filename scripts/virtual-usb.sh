#!/usr/bin/env bash
# Runs veld5170, the build for real boards, on the virtual USB bridge: the libusb stand-in in
# build/usbsim, which Debian's libftdi1 loads in place of the system's libusb. The stand-in
# reads VELD_USBSIM_BENCH, VELD_USBSIM_TRACE and VELD_USBSIM_LOG (see the README).
#   scripts/virtual-usb.sh [BUILD_DIR]   (default build, after scripts/run.sh or a full build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" 2>/dev/null && pwd) || build=${1:-$root/build}
program=$build/bin/veld5170
standin=$build/usbsim/libusb-1.0.so.0
if [ ! -x "$program" ] || [ ! -e "$standin" ]; then
    echo "virtual-usb: build veld5170 and the libusb stand-in first: scripts/run.sh, or" \
        "cmake --build $build --target veld5170 veld_usbsim" >&2
    exit 1
fi
LD_LIBRARY_PATH="$build/usbsim" exec "$program"
