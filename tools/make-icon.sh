#!/usr/bin/env bash
# Makes orbitview's icon from a picture of its own scene: orbitview runs under
# a private Xvfb, w32shot saves its window, and netpbm cuts the square around
# the scene's centre and scales it to 48x48 and 256x256 with the black
# background made transparent. The icons in packaging/icons were made so:
#   tools/build.sh --target orbitview --target w32shot && tools/make-icon.sh
#   tools/make-icon.sh [OUTPUT_DIR]   (default packaging/icons; the build in
#                                      $BUILD_DIR or build/)
# Writes OUTPUT_DIR/48x48/orbitview.png and OUTPUT_DIR/256x256/orbitview.png.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir="${BUILD_DIR:-$top/build}"
out="${1:-$top/packaging/icons}"
for program in pngtopam pamcut pamscale pamtopng; do
    command -v "$program" >/dev/null || { echo "make-icon: $program is missing (package netpbm)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$top/tools/with-xvfb" bash -c '
    "$1/scene/orbitview" & app=$!
    "$1/platform/w32shot" --title "Raza DO DODEVA" "$2"; status=$?
    kill $app 2>/dev/null; wait $app 2>/dev/null
    exit $status' _ "$dir" "$work/window.png"

# The window is wider than high: the square of its height, in the middle.
pngtopam "$work/window.png" >"$work/window.pam"
read -r width height < <(pamfile -size "$work/window.pam")
side=$(( width < height ? width : height ))
pamcut -left $(( (width - side) / 2 )) -top $(( (height - side) / 2 )) \
       -width "$side" -height "$side" "$work/window.pam" >"$work/square.pam"
for size in 48 256; do
    mkdir -p "$out/${size}x${size}"
    pamscale -width "$size" -height "$size" "$work/square.pam" |
        pamtopng -transparent black >"$out/${size}x${size}/orbitview.png"
done
echo "make-icon: $out/48x48/orbitview.png and $out/256x256/orbitview.png"
