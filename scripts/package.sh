#!/usr/bin/env bash
# Builds the Debian packages into the repository folder:
#   veld5170_VERSION_ARCH.deb      the program for real boards (with the bridge's udev rule)
#   veld5170-sim_VERSION_ARCH.deb  the program on the virtual board, with the Virtual bench
# then checks them with lintian. Install one with: sudo apt-get install ./veld5170-sim_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --package
# Builds from any checkout folder share one compiler cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
build=build-deb

# Compiled and linked with the distribution's hardening flags, as Debian builds its own
# packages: stack protector, _FORTIFY_SOURCE, format security, and relocations read-only and
# bound once loaded.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELD_WERROR=ON \
    -DVELD_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" -j2

# The project version is the package version; the change log's latest entry must name it.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
logged=$(sed -n '1s/^veld5170 (\([^)]*\)).*/\1/p' res/package/changelog)
if [ "$version" != "$logged" ]; then
    echo "package.sh: res/package/changelog begins with version '$logged'," \
        "the project is at '$version': add an entry for $version first." >&2
    exit 1
fi

rm -f "$build"/veld5170*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/veld5170_*.deb "$build"/veld5170-sim_*.deb)
rm -f veld5170_*.deb veld5170-sim_*.deb
mv "${debs[@]}" .

for deb in veld5170_*.deb veld5170-sim_*.deb; do
    echo "== $deb"
    # The programs carry their own code linked in: a shared library in a package is a test
    # tool (such as the USB stand-in of the virtual board) that must not reach a lab PC.
    if dpkg-deb -c "$deb" | grep -E '\.so(\.[0-9]+)*$'; then
        echo "package.sh: $deb carries a shared library" >&2
        exit 1
    fi
    # An error fails the build; warnings are shown. One is expected and kept:
    # copyright-without-copyright-notice, since the program's own notice ("Copyright ©
    # TORVELIK. All rights reserved.") names no year and none is made up here.
    lintian --fail-on error --tag-display-limit 0 "$deb" | tee "$build/lintian.txt"
    # The programs must carry the hardening the flags above ask for.
    if grep -E '^[EW]: .*hardening-' "$build/lintian.txt"; then
        echo "package.sh: $deb is built without some hardening" >&2
        exit 1
    fi
done

# The metadata as a software centre reads it from the installed tree: each component, its
# desktop entry and its icons.
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
for deb in veld5170_*.deb veld5170-sim_*.deb; do
    dpkg-deb -x "$deb" "$tree"
done
appstreamcli validate-tree --no-net "$tree"
echo "Packages: $(ls veld5170_*.deb veld5170-sim_*.deb | tr '\n' ' ')"
