#!/usr/bin/env bash
# Builds the Windows program on this Debian 12 machine with mingw-w64 and packs what a Windows
# user downloads.
#   scripts/windows.sh          build-windows/bin/: veld5170.exe, main.uir and the virtual
#                               board's ftd2xx.dll; in the repository folder: the installer
#                               (veld5170-<version>-windows-x64.exe) and the zip
#   scripts/windows.sh --test   the same, then the Windows tests under Wine (the platform-
#                               independent suite and the Windows parts' own) and a start-to-
#                               exit run of veld5170.exe on a virtual desktop
# Installs what it needs with apt-get (sudo when not root).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    cmake ninja-build ccache
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    libtomlplusplus-dev googletest
    nsis zip
    wine wine64 xvfb xauth openbox xdotool x11-utils imagemagick sigrok-cli
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${as_root[@]}" apt-get update
    "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Builds from any checkout folder share one compiler cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# Wine keeps its Windows folders with the build; the generated resource header is written by
# a build tool that runs under it.
export WINEPREFIX="$PWD/build-windows/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p build-windows
[ -d "$WINEPREFIX" ] || wineboot --init >/dev/null 2>&1 || true

cmake -S . -B build-windows -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DVELD_WERROR=ON
cmake --build build-windows -j2

(cd build-windows && cpack -G NSIS && cpack -G ZIP) >build-windows/cpack.log 2>&1 ||
    { cat build-windows/cpack.log; exit 1; }
cp build-windows/veld5170-*-windows-x64.exe build-windows/veld5170-*-windows-x64.zip .
echo "Windows build: build-windows/bin/veld5170.exe;" \
    "installer and zip: $(ls veld5170-*-windows-x64.exe veld5170-*-windows-x64.zip | tr '\n' ' ')"

[ "${1:-}" = "--test" ] || exit 0
tests/windows/run_under_wine.sh ctest --test-dir build-windows --output-on-failure -j2
tests/windows/start_to_exit.sh build-windows/bin
