#!/usr/bin/env bash
# Installs what is missing, builds, and runs orbitview: on the user's display
# when there is one, else under a private Xvfb, saving a screenshot.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/install-deps.sh"
"$top/tools/build.sh"

if [ -n "${DISPLAY:-}" ]; then
    exec "$top/build/scene/orbitview"
fi

shot="${SCREENSHOT:-$top/orbitview.png}"
"$top/tools/with-xvfb" bash -c '
    "$1/build/scene/orbitview" & app=$!
    sleep 3
    "$1/build/platform/w32shot" "$2" && echo "No display: ran orbitview under Xvfb, screenshot saved to $2"
    kill $app' _ "$top" "$shot"
