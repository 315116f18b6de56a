#!/usr/bin/env bash
# Builds the Win32 deliverables with the MinGW-w64 i686 cross compiler,
# from the same sources and against the real windows.h, in build-win32/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$top" -B "$top/build-win32" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build-win32" -j"$(nproc)"
