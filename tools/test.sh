#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (each test that needs
# a display starts its own Xvfb), then the Win32 cross build and the Win32
# programs under Wine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/install-deps.sh" --wine
"$top/tools/build.sh"
(cd "$top/build" && ctest --output-on-failure -j"$(nproc)")
"$top/tools/build-win32.sh"
"$top/tools/test-wine.sh" "$top/build"
