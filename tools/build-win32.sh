#!/usr/bin/env bash
# Builds the Win32 deliverables with the MinGW-w64 i686 cross compiler, from
# the same sources and against the real windows.h, in build-win32/ (or
# $WIN32_BUILD_DIR), and checks what a Windows machine gets from it: the folder
# that `cmake --install` makes holds exactly orbitview.exe, Vospen.dll and
# insthost.exe, which import system DLLs only (the MinGW runtimes are linked
# in), and Vospen.dll exports exactly its three entry points.
#   tools/build-win32.sh [CMAKE_OPTION]...   (options go to CMake's configure
#   step; -DBUILD_TESTING=OFF leaves out the conformance programs)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir="${WIN32_BUILD_DIR:-$top/build-win32}"
source "$top/tools/compiler-cache.sh"
cmake -S "$top" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" \
      -DCMAKE_BUILD_TYPE=Release "${compiler_cache[@]}" "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"

fail() { echo "build-win32: $*" >&2; exit 1; }

# The DLLs that a file imports, upper case, one line each.
imports_of() { i686-w64-mingw32-objdump -p "$1" | awk '/DLL Name:/ {print toupper($3)}' | sort; }

# Fails when FILE imports a DLL that is not among the names given.
only_imports() {
    local file=$1 name
    shift
    for name in $(imports_of "$file"); do
        [[ " $* " == *" $name "* ]] || fail "$(basename "$file") imports $name"
    done
}

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cmake --install "$dir" --prefix "$folder" >/dev/null
listing=$(cd "$folder" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
[ "$listing" = "./Vospen.dll ./insthost.exe ./orbitview.exe " ] ||
    fail "cmake --install gives '$listing', not orbitview.exe, Vospen.dll and insthost.exe alone"

# Vospen.dll: exactly its three undecorated exports.
dll="$folder/Vospen.dll"
exports=$(i686-w64-mingw32-objdump -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
          awk '/^[[:space:]]*\[ *[0-9]+\]/ {print $NF}' | tr '\n' ' ')
[ "$exports" = "InstVospen KRRunning RestoreFocus " ] || fail "Vospen.dll exports '$exports'"
only_imports "$dll" KERNEL32.DLL USER32.DLL ADVAPI32.DLL MSVCRT.DLL

# orbitview.exe: a console program linked only against the system's GL, GLU,
# GDI, window, registry (the user's colours) and base libraries.
exe="$folder/orbitview.exe"
dump=$(i686-w64-mingw32-objdump -p "$exe")
grep -Eq '^Subsystem[[:space:]]+00000003' <<<"$dump" || fail "orbitview.exe is not a console program"
imports=$(imports_of "$exe")
for name in OPENGL32.DLL GLU32.DLL GDI32.DLL USER32.DLL; do
    grep -qx "$name" <<<"$imports" || fail "orbitview.exe does not import $name"
done
only_imports "$exe" KERNEL32.DLL USER32.DLL GDI32.DLL ADVAPI32.DLL OPENGL32.DLL GLU32.DLL MSVCRT.DLL

only_imports "$folder/insthost.exe" KERNEL32.DLL USER32.DLL MSVCRT.DLL
