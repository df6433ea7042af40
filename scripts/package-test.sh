#!/usr/bin/env bash
# Installs the packages that scripts/package.sh built (system-wide: as root or with sudo), runs
# each installed program from a working folder elsewhere on a virtual display, and removes the
# packages again. Each program must start, show its main window, save settings.cfg in that
# folder when it gets SIGTERM, and leave with status 0.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=lib/xvfb.sh
. scripts/lib/xvfb.sh
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
# Another apt-get at work (an unattended upgrade) is waited for rather than failed on.
apt=("${as_root[@]}" apt-get -o DPkg::Lock::Timeout=300)

shopt -s nullglob
debs=(./veld5170_*.deb ./veld5170-sim_*.deb)
shopt -u nullglob
if [ ${#debs[@]} -ne 2 ]; then
    echo "package-test.sh: expected one veld5170 and one veld5170-sim package here;" \
        "run scripts/package.sh first" >&2
    exit 1
fi

work=$(mktemp -d)
xvfb=
cleanup() {
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
    local installed=()
    for p in veld5170 veld5170-sim; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok" && installed+=("$p")
    done
    [ ${#installed[@]} -eq 0 ] || "${apt[@]}" purge -y "${installed[@]}" >/dev/null
}
trap cleanup EXIT

"${apt[@]}" install -y --no-install-recommends "${debs[@]}"
fail() {
    echo "package-test.sh: $*" >&2
    exit 1
}
for f in /usr/bin/veld5170 /usr/share/veld5170/main.uir /usr/lib/udev/rules.d/70-veld5170.rules \
    /usr/bin/veld5170-sim /usr/share/veld5170-sim/main.uir; do
    [ -f "$f" ] || fail "$f is not installed"
done
[ "$(command -v veld5170-sim)" = /usr/bin/veld5170-sim ] || fail "veld5170-sim is not on the PATH"
man -w veld5170 >/dev/null || fail "man veld5170 finds no page"

# A display of its own, on a free number, whatever else runs on this machine.
start_xvfb "$work" 1280x1024x24 || fail "Xvfb did not start"
# The single-instance lock in a folder of this run's own, so that a copy the user runs
# elsewhere does not make these refuse to start.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# run_installed PROGRAM: runs PROGRAM in a working folder of its own, where a settings file
# (in a form the program reads but does not write) chooses PRBS15, so no "Restore Error"
# message box comes up; on SIGTERM the program must write the file back in its own form.
run_installed() {
    local program=$1 folder="$work/$1"
    mkdir "$folder"
    printf 'veld_5170-ev_configdata V1.0.0 data_select 1' >"$folder/settings.cfg"
    (cd "$folder" && exec "$program" >"$folder/stdout.txt" 2>"$folder/stderr.txt") &
    local pid=$! window=
    for _ in $(seq 120); do
        window=$(xdotool search --name '^PRBS Generator VELD_5170-EV' 2>/dev/null || true)
        [ -n "$window" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.5
    done
    if [ -z "$window" ]; then
        local how="is still running"
        if kill -0 "$pid" 2>/dev/null; then
            kill -KILL "$pid" 2>/dev/null || true
        else
            local code=0
            wait "$pid" || code=$?
            how="left with status $code"
        fi
        cat "$folder/stdout.txt" "$folder/stderr.txt" >&2
        fail "$program showed no main window ($how)"
    fi
    # A message box would come up right after the main window.
    sleep 1
    if xdotool search --name '^Restore Error$' >/dev/null 2>&1; then
        kill -KILL "$pid" 2>/dev/null || true
        fail "$program did not read its settings file"
    fi
    kill -TERM "$pid"
    local status=0
    for _ in $(seq 60); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.5
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null || true
        fail "$program did not leave on SIGTERM"
    fi
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || { cat "$folder/stderr.txt" >&2; fail "$program left with status $status"; }
    printf 'VELD_5170-EV_ConfigData V1.0.0\nDATA_SELECT 1\n' >"$work/expected.cfg"
    cmp -s "$folder/settings.cfg" "$work/expected.cfg" ||
        fail "$program did not save settings.cfg in its working folder"
    echo "Installed $program: started in $folder, showed its main window, saved settings.cfg" \
        "there on SIGTERM and left with status 0."
}
run_installed veld5170-sim
run_installed veld5170

"${apt[@]}" purge -y veld5170 veld5170-sim
for f in /usr/bin/veld5170 /usr/bin/veld5170-sim /usr/share/veld5170 /usr/share/veld5170-sim \
    /usr/lib/udev/rules.d/70-veld5170.rules; do
    [ ! -e "$f" ] || fail "$f is left after the packages were purged"
done
echo "Both packages installed, ran and were removed cleanly."
