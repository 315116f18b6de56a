#!/usr/bin/env bash
# Installs what is missing, builds orbitview (nothing else), and runs it: on
# the user's display when there is one, else under a private Xvfb, saving a
# screenshot of its window (orbitview.png, or $SCREENSHOT).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir="${BUILD_DIR:-$top/build}"
"$top/tools/install-deps.sh"

if [ -n "${DISPLAY:-}" ]; then
    "$top/tools/build.sh" --target orbitview
    exec "$dir/scene/orbitview"
fi

"$top/tools/build.sh" --target orbitview --target w32shot
shot="${SCREENSHOT:-$top/orbitview.png}"
"$top/tools/with-xvfb" bash -c '
    "$1/scene/orbitview" & app=$!
    "$1/platform/w32shot" --title "Raza DO DODEVA" "$2"; status=$?
    kill $app 2>/dev/null; wait $app 2>/dev/null
    [ $status -eq 0 ] && echo "No display: ran orbitview under Xvfb, screenshot of its window saved to $2"
    exit $status' _ "$dir" "$shot"
