#!/usr/bin/env bash
# scripts/no-access-demo.sh: veld5170 on the stand-in finds the board through the stand-in's
# sysfs entries, and says once that the user may not open it. Skipped (77) where user
# namespaces are not allowed.
#   no_access_demo_test.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
if ! unshare --map-root-user --mount true 2>/dev/null; then
    echo "SKIP: no user namespaces here"
    exit 77
fi
work=$(mktemp -d)
chmod 700 "$work"
cd "$work"
# Settings to restore: no "Restore Error" box holds the first pass back.
printf 'VELD_5170-EV_ConfigData V1.0.0\nDATA_SELECT 0\n' >settings.cfg
XDG_RUNTIME_DIR="$work" HOME="$work" QT_QPA_PLATFORM=offscreen \
    "$here/../../scripts/no-access-demo.sh" "$build" >out.txt 2>&1 &
demo=$!
# The refusal comes with the first supervisor pass; a few more passes must not repeat it.
for _ in $(seq 300); do
    grep -q "may not open its USB device" out.txt && break
    sleep 0.1
done
sleep 2
kill -TERM "$demo"
wait "$demo"
cat out.txt
told=$(grep -c "this user may not open its USB device" out.txt)
rm -rf "$work"
if [ "$told" != 1 ]; then
    echo "FAIL: the refusal was told $told times"
    exit 1
fi
echo PASS
