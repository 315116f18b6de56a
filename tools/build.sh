#!/usr/bin/env bash
# Configures and builds the Linux build in build/ (or $BUILD_DIR).
#   tools/build.sh [--target NAME]... [CMAKE_OPTION]...
# With --target only those targets are built (default: everything); other
# arguments go to CMake's configure step. Compiles go through ccache when it
# is installed (tools/compiler-cache.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir="${BUILD_DIR:-$top/build}"
targets=() options=()
while [ $# -gt 0 ]; do
    case "$1" in
        --target) targets+=(--target "$2"); shift 2 ;;
        *) options+=("$1"); shift ;;
    esac
done
source "$top/tools/compiler-cache.sh"
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${compiler_cache[@]}" "${options[@]}" >/dev/null
cmake --build "$dir" "${targets[@]}" -j"$(nproc)"
