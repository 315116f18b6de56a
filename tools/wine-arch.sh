#!/usr/bin/env bash
# Prints which Wine runs the Win32 build on this machine: "win32" when the
# kernel runs 32-bit x86 code (32-bit Wine and the i686 build), "win64" when it
# does not (some virtual machines turn 32-bit code off entirely; then 64-bit
# Wine runs a 64-bit build of the same sources). The probe is a tiny static
# 32-bit program that only exits. WINE_ARCH=win32 or win64 overrides it, to
# try the other path on a machine that can run both.
set -uo pipefail
case "${WINE_ARCH:-}" in
    win32|win64) echo "$WINE_ARCH"; exit 0 ;;
    "") ;;
    *) echo "wine-arch: WINE_ARCH must be win32 or win64, not '$WINE_ARCH'" >&2; exit 2 ;;
esac
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf '.globl _start\n_start:\n movl $1, %%eax\n xorl %%ebx, %%ebx\n int $0x80\n' >"$probe/exit.s"
if as --32 -o "$probe/exit.o" "$probe/exit.s" 2>/dev/null &&
   ld -m elf_i386 -o "$probe/exit" "$probe/exit.o" 2>/dev/null &&
   "$probe/exit" 2>/dev/null; then
    echo win32
else
    echo win64
fi
