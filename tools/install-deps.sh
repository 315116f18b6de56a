#!/usr/bin/env bash
# Installs what building, running and testing need on a Debian 12 machine.
# Idempotent: installs nothing when everything is present.
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    libx11-dev libxtst-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri libglx-mesa0
    libsqlite3-dev sqlite3
    libgtest-dev
    xvfb xauth x11-utils
    g++-mingw-w64-i686
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
