#!/usr/bin/env bash
# Installs what building, running and testing need on a Debian 12 machine.
#   tools/install-deps.sh               what tools/run.sh needs: build and run
#                                       orbitview (no cross compiler)
#   tools/install-deps.sh --wine        also everything the test command needs:
#                                       test tools, the cross compiler, the
#                                       Wine stage and the fuzzers' clang
#   tools/install-deps.sh --check-wine  only check the libraries Wine loads
# Idempotent: installs nothing when everything is present; otherwise updates
# the package lists once and installs what is missing, without recommends.
# With --wine it then checks that every library Wine opens by file name at run
# time is there, and names the package of any that is not.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

# Building (ccache keeps compiles for the next build of the same sources,
# in any folder) and running orbitview, under Xvfb where there is no display.
packages=(
    build-essential cmake pkg-config ccache
    libx11-dev libxtst-dev libxext-dev libxfixes-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri libglx-mesa0
    libegl-dev libegl-mesa0
    libsqlite3-dev
    libgtest-dev
    xvfb xauth
)

# The test command: the tests' own tools (man for the manual pages, lintian,
# desktop-file-validate and appstreamcli for the package, netpbm for the
# icon), the i686 cross compiler of the win32 stage, makensis for the example
# installer that the Wine stage runs, and the fuzz stage's clang with its
# libFuzzer and sanitizer runtimes (only a recommend of clang, so named here).
test_packages=(
    sqlite3 x11-utils man-db lintian desktop-file-utils appstream netpbm
    g++-mingw-w64-i686 nsis
    clang libclang-rt-14-dev
)

# What Wine opens by file name while it runs our programs (seen with strace):
# the X libraries for windows, input and cursors, the font libraries for
# message boxes, and GL, which in turn loads its GLX vendor library and
# Mesa's software driver. No dependency of Wine's package brings these in
# (most are only its recommends), so they are installed by name, for the
# architecture of the Wine that runs. One line each: the file below that
# architecture's library folder, and its package.
wine_libraries=(
    "libX11.so.6 libx11-6"
    "libXext.so.6 libxext6"
    "libXrender.so.1 libxrender1"
    "libXi.so.6 libxi6"
    "libXinerama.so.1 libxinerama1"
    "libXcomposite.so.1 libxcomposite1"
    "libXcursor.so.1 libxcursor1"
    "libXrandr.so.2 libxrandr2"
    "libXfixes.so.3 libxfixes3"
    "libXxf86vm.so.1 libxxf86vm1"
    "libfreetype.so.6 libfreetype6"
    "libfontconfig.so.1 libfontconfig1"
    "libGL.so.1 libgl1"
    "libGLX_mesa.so.0 libglx-mesa0"
    "dri/swrast_dri.so libgl1-mesa-dri"
)

# The Wine stage: where the kernel runs 32-bit code (tools/wine-arch.sh),
# 32-bit Wine and the i386 libraries above; where it does not, 64-bit Wine,
# the amd64 libraries and the 64-bit cross compiler for a 64-bit build of the
# sources.
mode="${1:-}"
if [ "$mode" = --wine ] || [ "$mode" = --check-wine ]; then
    arch=$("$top/tools/wine-arch.sh")
    if [ "$arch" = win32 ]; then
        triplet=i386-linux-gnu suffix=:i386
        wine_packages=(wine wine32:i386)
    else
        triplet=x86_64-linux-gnu suffix=""
        wine_packages=(wine wine64 g++-mingw-w64-x86-64-win32)
    fi
    for entry in "${wine_libraries[@]}"; do
        wine_packages+=("${entry#* }$suffix")
    done
fi

# Fails, naming each missing file and its package, when a library that Wine
# opens by name is not installed for the architecture of the Wine that runs.
check_wine_libraries() {
    local missing=() entry file
    for entry in "${wine_libraries[@]}"; do
        file=${entry%% *}
        [ -e "/usr/lib/$triplet/$file" ] || [ -e "/lib/$triplet/$file" ] ||
            missing+=("/usr/lib/$triplet/$file (package ${entry#* }$suffix)")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "install-deps: Wine opens these libraries by name at run time, and they are missing:" >&2
    printf '  %s\n' "${missing[@]}" >&2
    return 1
}

if [ "$mode" = --check-wine ]; then
    check_wine_libraries
    exit
fi
if [ "$mode" = --wine ]; then
    packages+=("${test_packages[@]}" "${wine_packages[@]}")
    if [ "$triplet" = i386-linux-gnu ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
        $sudo dpkg --add-architecture i386
    fi
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [ "$mode" = --wine ]; then
    check_wine_libraries
fi
