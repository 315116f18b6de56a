#!/usr/bin/env bash
# Builds the Win32 deliverables with the MinGW-w64 i686 cross compiler,
# from the same sources and against the real windows.h, in build-win32/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$top" -B "$top/build-win32" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build-win32" -j"$(nproc)"

# Vospen.dll: exactly its three undecorated exports, and no DLL beside the
# system's own (the runtimes are linked in).
dll="$top/build-win32/setup/Vospen.dll"
dump=$(i686-w64-mingw32-objdump -p "$dll")
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | awk '/^[[:space:]]*\[ *[0-9]+\]/ {print $NF}' | tr '\n' ' ')
[ "$exports" = "InstVospen KRRunning RestoreFocus " ] ||
    { echo "build-win32: Vospen.dll exports '$exports'" >&2; exit 1; }
imports=$(awk '/DLL Name:/ {print toupper($3)}' <<<"$dump" | sort | tr '\n' ' ')
for name in $imports; do
    case "$name" in
        KERNEL32.DLL|USER32.DLL|ADVAPI32.DLL|MSVCRT.DLL) ;;
        *) echo "build-win32: Vospen.dll imports $name" >&2; exit 1 ;;
    esac
done

# orbitview.exe: a console program linked only against the system's GL, GLU,
# GDI, window, registry (the user's colours) and base libraries.
exe="$top/build-win32/scene/orbitview.exe"
dump=$(i686-w64-mingw32-objdump -p "$exe")
grep -Eq '^Subsystem[[:space:]]+00000003' <<<"$dump" ||
    { echo "build-win32: orbitview.exe is not a console program" >&2; exit 1; }
imports=$(awk '/DLL Name:/ {print toupper($3)}' <<<"$dump" | sort | tr '\n' ' ')
for name in OPENGL32.DLL GLU32.DLL GDI32.DLL USER32.DLL; do
    grep -q "$name" <<<"$imports" || { echo "build-win32: orbitview.exe does not import $name" >&2; exit 1; }
done
for name in $imports; do
    case "$name" in
        KERNEL32.DLL|USER32.DLL|GDI32.DLL|ADVAPI32.DLL|OPENGL32.DLL|GLU32.DLL|MSVCRT.DLL) ;;
        *) echo "build-win32: orbitview.exe imports $name" >&2; exit 1 ;;
    esac
done
