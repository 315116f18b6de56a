#!/usr/bin/env bash
# Times single Win32 calls on our layer and under Wine, from one source
# (layer_bench.cpp), and prints per call the median ns of each side and the
# ratio ours/Wine; then, for our layer alone, how the cost per entry of
# enumerations, listings and file creation grows from a small key or folder
# to a large one, beside the growth of making the same files without the
# layer (the file system's own share).
#   bench/layer/run.sh [rounds] [batches] [entries]
# Rounds (default 5) alternate the two sides, each round's order the other
# way round from the last; each side's figure for a call is the median of
# its rounds, each round's the median of `batches` batches (default 7) over
# `entries` entries (default 1000). Everything runs under one private Xvfb.
# Wine runs in a prefix made and warmed here before any clock starts, with
# its server kept between the programs; our layer in a root of its own.
# Both live in one temporary folder, on one file system, removed at the end.
#
# Environment: BUILD_DIR (our build, default build/), WIN_BUILD_DIR (the
# Win32 build of the word size Wine runs here, default build-win64/ or
# build-win32/), SCALING_SIZES (default "1000 20000"; empty: no scaling
# part), SCALING_BATCHES (default 3).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)

if [ "${LAYER_BENCH_INSIDE:-}" != 1 ]; then
    export LAYER_BENCH_INSIDE=1
    exec "$top/tools/with-xvfb" "$0" "$@"
fi

rounds=${1:-5}
batches=${2:-7}
entries=${3:-1000}
sizes=${SCALING_SIZES-1000 20000}
scaling_batches=${SCALING_BATCHES:-3}
linux_build=${BUILD_DIR:-$top/build}

# The Wine that runs here, with the server of its own word size, and the
# Win32 build it runs (as tools/test-wine.sh chooses them).
if [ "$("$top/tools/wine-arch.sh")" = win32 ]; then
    win_build=${WIN_BUILD_DIR:-$top/build-win32}
    toolchain=$top/cmake/mingw-i686.cmake
    loader=/usr/lib/wine/wine server=/usr/lib/wine/wineserver32
    export WINEARCH=win32
else
    win_build=${WIN_BUILD_DIR:-$top/build-win64}
    toolchain=$top/cmake/mingw-x86_64.cmake
    loader=/usr/lib/wine/wine64 server=/usr/lib/wine/wineserver64
    export WINEARCH=win64
fi

echo "layer bench: building" >&2
BUILD_DIR="$linux_build" "$top/tools/build.sh" --target layer_bench >/dev/null
cmake -S "$top" -B "$win_build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$win_build" --target layer_bench -j"$(nproc)" >/dev/null
native=$linux_build/bench/layer/layer_bench
exe=$win_build/bench/layer/layer_bench.exe

work=$(mktemp -d "${TMPDIR:-/tmp}/layer-bench-XXXXXX")
export WINEPREFIX=$work/prefix WINEDEBUG=-all LC_ALL=C.UTF-8 WINEDLLOVERRIDES=winemenubuilder.exe=d
export W32_ROOT=$work/root
cleanup() {
    "$server" -k >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

# One side's run of the program; its lines (without carriage returns) on
# standard output. The run's folders on drive C go afterwards.
run_ours() {
    timeout --kill-after=10 3600 "$native" "$@"
    rm -rf "$W32_ROOT"/drive_c/layer-bench-*
}
run_wine() {
    timeout --kill-after=10 3600 "$loader" "$exe" "$@" | tr -d '\r'
    rm -rf "$WINEPREFIX"/drive_c/layer-bench-*
}

echo "layer bench: making and warming the Wine prefix (not timed)" >&2
"$loader" wineboot --init >/dev/null 2>&1
"$server" -w
"$server" -p
run_wine table 1 100 >/dev/null
run_ours table 1 100 >/dev/null

for round in $(seq "$rounds"); do
    echo "layer bench: round $round of $rounds" >&2
    if [ $((round % 2)) -eq 1 ]; then
        run_ours table "$batches" "$entries" >"$work/ours.$round"
        run_wine table "$batches" "$entries" >"$work/wine.$round"
    else
        run_wine table "$batches" "$entries" >"$work/wine.$round"
        run_ours table "$batches" "$entries" >"$work/ours.$round"
    fi
done

# The median of the numbers on standard input.
median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) printf "%.0f\n", v[(NR + 1) / 2]; else printf "%.0f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# A call's figure on one side: the median of its rounds ("-" where none).
side_median() {
    local side=$1 call=$2
    cat "$work/$side".* | awk -F'\t' -v call="$call" '$1 == call { print $2 }' | median
}

echo
echo "$rounds rounds alternating, $batches batches of $entries entries each; median ns per call"
echo
echo "| call | ours (ns) | Wine (ns) | ours/Wine |"
echo "|---|---:|---:|---:|"
cut -f1 "$work/ours.1" | while IFS= read -r call; do
    ours=$(side_median ours "$call")
    wine=$(side_median wine "$call")
    ratio=$(awk -v a="$ours" -v b="$wine" 'BEGIN { if (b + 0 > 0 && a != "-") printf "%.2f", a / b; else print "-" }')
    echo "| $call | $ours | $wine | $ratio |"
done

[ -n "$sizes" ] || exit 0
echo
echo "layer bench: our layer at ${sizes// /, } entries" >&2
# What the table's rounds wrote goes to the disk first: its writeback would
# fall into the large folder's figures else.
sync
run_ours scaling "$scaling_batches" $sizes >"$work/scaling"
# The file system's own share: the same files made without the layer, in
# the same file system, right after.
mkdir -p "$work/host"
timeout --kill-after=10 3600 "$native" host "$work/host" "$scaling_batches" $sizes >>"$work/scaling"
small=${sizes%% *}
large=${sizes##* }
echo "Our layer alone (and the host's own file creation as a reference), median ns per entry of $scaling_batches batches, at $small and $large entries"
echo
echo "| call | $small | $large | $large/$small |"
echo "|---|---:|---:|---:|"
cut -f1 "$work/scaling" | awk '!seen[$0]++' | while IFS= read -r call; do
    a=$(awk -F'\t' -v call="$call" -v n="$small" '$1 == call && $2 == n { print $3 }' "$work/scaling")
    b=$(awk -F'\t' -v call="$call" -v n="$large" '$1 == call && $2 == n { print $3 }' "$work/scaling")
    ratio=$(awk -v a="$a" -v b="$b" 'BEGIN { if (a + 0 > 0) printf "%.2f", b / a; else print "-" }')
    echo "| $call | $a | $b | $ratio |"
done
