#!/usr/bin/env bash
# Installs what running the Win32 build under Wine needs on a Debian 12 machine.
# Where the kernel runs 32-bit code (tools/wine-arch.sh): 32-bit Wine and the
# i386 Mesa and GLU libraries for GL. Where it does not: 64-bit Wine and the
# 64-bit MinGW-w64 cross compiler for a 64-bit build of the same sources.
# Idempotent: adds the i386 architecture only when it is missing, and updates
# the package lists once, only when something is missing. No recommends.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

if [ "$("$top/tools/wine-arch.sh")" = win32 ]; then
    packages=(wine wine32:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386 libglu1-mesa:i386)
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        $sudo dpkg --add-architecture i386
    fi
else
    packages=(wine wine64 g++-mingw-w64-x86-64-win32 libgl1-mesa-dri libglx-mesa0)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing for the Wine stage: ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
