#!/usr/bin/env bash
# Installs what building, running and testing need on a Debian 12 machine.
#   tools/install-deps.sh          build and run
#   tools/install-deps.sh --wine   also the Wine stage of the tests
# Idempotent: installs nothing when everything is present; otherwise updates
# the package lists once and installs what is missing, without recommends.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

packages=(
    build-essential cmake pkg-config
    libx11-dev libxtst-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri libglx-mesa0
    libsqlite3-dev sqlite3
    libgtest-dev
    xvfb xauth x11-utils
    g++-mingw-w64-i686
)

# The Wine stage: where the kernel runs 32-bit code (tools/wine-arch.sh),
# 32-bit Wine with the i386 Mesa and GLU libraries for GL; where it does not,
# 64-bit Wine and the 64-bit cross compiler for a 64-bit build of the sources.
if [ "${1:-}" = --wine ]; then
    if [ "$("$top/tools/wine-arch.sh")" = win32 ]; then
        packages+=(wine wine32:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386 libglu1-mesa:i386)
        if ! dpkg --print-foreign-architectures | grep -qx i386; then
            $sudo dpkg --add-architecture i386
        fi
    else
        packages+=(wine wine64 g++-mingw-w64-x86-64-win32)
    fi
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
