#!/usr/bin/env bash
# The test command: installs what is missing, then runs the stages in turn and
# stops at the first that fails.
#   tools/test.sh [STAGE]...   (default: every stage, in this order)
#     linux  build everything in build/, run every test (each test that needs
#            a display starts its own Xvfb)
#     win32  the i686 cross build and the checks of what it delivers, with
#            the example installer (its conformance programs only where
#            32-bit Wine runs them)
#     wine   the Win32 programs under Wine (tools/test-wine.sh)
#     sanitizers  every test again and the parsers' fuzz targets, in a clang
#            build with AddressSanitizer, UBSan, leak detection and libFuzzer
#            (build-san/); each fuzz target runs for a bounded time from its
#            seeds
# BUILD_DIR, SAN_BUILD_DIR, WIN32_BUILD_DIR and WIN64_BUILD_DIR name other
# build folders. Every build compiles through ccache where it is installed
# (tools/compiler-cache.sh): a clean clone of sources built before on this
# machine takes its objects from the cache.
# A new stage is a function stage_NAME below and its name in `stages`.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR="${BUILD_DIR:-$top/build}"

stage_linux() {
    "$top/tools/build.sh"
    (cd "$BUILD_DIR" && ctest --output-on-failure -j"$(nproc)")
}

stage_win32() {
    # The conformance programs of the i686 build run under 32-bit Wine alone:
    # where the Wine stage runs a 64-bit build instead (tools/wine-arch.sh),
    # this build leaves them out, as nothing would run them.
    local testing=ON
    [ "$("$top/tools/wine-arch.sh")" = win64 ] && testing=OFF
    "$top/tools/build-win32.sh" -DBUILD_TESTING="$testing"
}

stage_wine() {
    "$top/tools/test-wine.sh" "$BUILD_DIR"
}

stage_sanitizers() {
    local dir="${SAN_BUILD_DIR:-$top/build-san}"
    CC=clang CXX=clang++ BUILD_DIR="$dir" "$top/tools/build.sh" \
        -DENABLE_SANITIZERS=ON -DENABLE_FUZZING=ON
    (cd "$dir" && ctest --output-on-failure -j"$(nproc)")
}

stages=(linux win32 wine sanitizers)
[ $# -gt 0 ] && stages=("$@")
for stage in "${stages[@]}"; do
    declare -F "stage_$stage" >/dev/null || { echo "test: no stage '$stage'" >&2; exit 2; }
done

"$top/tools/install-deps.sh" --wine
for stage in "${stages[@]}"; do
    echo "=== test stage $stage"
    started=$(date +%s)
    "stage_$stage"
    echo "=== test stage $stage: passed in $(( $(date +%s) - started )) s"
done
