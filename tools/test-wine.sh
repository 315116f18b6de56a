#!/usr/bin/env bash
# The Wine stage of the test command: runs the Win32 build under Wine in a
# fresh prefix made for this run, under a private Xvfb: the installer
# scenarios and the Win32 conformance suite (tests/conformance) on our layer
# and under Wine side by side (tests/wine), and the example installer
# (packaging/nsis, which the Win32 build makes with makensis), then prints,
# for each conformance program, the cases run and passed on each side.
#   tools/test-wine.sh [LINUX_BUILD_DIR]   (default $BUILD_DIR or build/)
# Where the kernel runs 32-bit code, 32-bit Wine runs the i686 build
# (tools/build-win32.sh, build-win32/ or $WIN32_BUILD_DIR). Where it does not,
# 64-bit Wine runs a 64-bit build of the same sources (build-win64/ or
# $WIN64_BUILD_DIR); see tools/wine-arch.sh. WIN_BUILD_DIR names the folder
# of whichever of the two runs, so that two work trees' builds stay apart.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
linux_build="${1:-${BUILD_DIR:-$top/build}}"
start=$(date +%s)

# Installs Wine and checks that every library it opens by name is there.
"$top/tools/install-deps.sh" --wine

# Each loader with the server of its own word size: a prefix made by one pair
# is never handed to the other.
arch=$("$top/tools/wine-arch.sh")
if [ "$arch" = win32 ]; then
    echo "wine stage: 32-bit Wine runs the i686 build"
    win_build="${WIN_BUILD_DIR:-${WIN32_BUILD_DIR:-$top/build-win32}}"
    WIN32_BUILD_DIR="$win_build" "$top/tools/build-win32.sh" -DBUILD_TESTING=ON
    loader=/usr/lib/wine/wine
    server=/usr/lib/wine/wineserver32
    # Where 64-bit Wine is installed too, a new prefix would otherwise be a
    # 64-bit one, which the 32-bit server refuses.
    export WINEARCH=win32
else
    echo "wine stage: this kernel runs no 32-bit code; 64-bit Wine runs a 64-bit build of the same sources"
    win_build="${WIN_BUILD_DIR:-${WIN64_BUILD_DIR:-$top/build-win64}}"
    source "$top/tools/compiler-cache.sh"
    cmake -S "$top" -B "$win_build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-x86_64.cmake" \
          -DCMAKE_BUILD_TYPE=Release "${compiler_cache[@]}" >/dev/null
    cmake --build "$win_build" --target orbitview Vospen insthost winprobe textprobe conformance \
          kestrune_setup kestrune_setup_stub -j"$(nproc)"
    loader=/usr/lib/wine/wine64
    server=/usr/lib/wine/wineserver64
    export WINEARCH=win64
fi
for program in "$loader" "$server"; do
    [ -x "$program" ] || { echo "wine stage: $program is missing" >&2; exit 1; }
done

cmake --build "$linux_build" --target wine_stage_test -j"$(nproc)"

# One private X server for the whole stage (the prefix's server lives as long).
report=$(mktemp)
trap 'rm -f "$report"' EXIT
status=0
WINE_LOADER="$loader" WINE_SERVER="$server" WINE_BUILD="$win_build" CONFORMANCE_REPORT="$report" \
    timeout --kill-after=10 900 "$top/tools/with-xvfb" "$linux_build/tests/wine/wine_stage_test" || status=$?

echo "wine stage: the conformance suite, cases per program"
sort "$report"
[ "$status" -eq 0 ] || exit "$status"
echo "wine stage: passed in $(( $(date +%s) - start )) s"
