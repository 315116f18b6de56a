#!/usr/bin/env bash
# Checks that the Win32 tier reaches no host header: every file of TIER
# (a folder under SRC) includes, directly or through the layer's own headers
# (resolved under SRC), only standard C++ headers, windows.h and w32test.h.
# A quoted include that is no file of the layer is the compiler's to find
# in the system's folders, and is judged as <name> would be.
# Prints each offence and exits 1 when there is any.
#   check_tier_includes.sh SRC TIER
set -euo pipefail
src=$1 tier=$2
declare -A seen=()
problems=0

# True for a system header the tier may use.
allowed() {
    case "$1" in
        windows.h|w32test.h) return 0 ;;
        */*|*.*) return 1 ;; # a C or host header (<unistd.h>, <X11/Xlib.h>)
        *) return 0 ;;       # <string>, <cstdio>: the standard library
    esac
}

# Checks FILE, reached from TOP through the chain VIA.
check() {
    local file=$1 top=$2 via=$3 line name
    [ -n "${seen[$file]:-}" ] && return
    seen[$file]=1
    while IFS= read -r line; do
        if [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^>]+)\> ]]; then
            name=${BASH_REMATCH[1]}
            if ! allowed "$name"; then
                echo "${top#$src/} includes <$name>${via:+ through $via}"
                problems=$((problems + 1))
            fi
        elif [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
            name=${BASH_REMATCH[1]}
            if [ -f "$src/$name" ]; then
                check "$src/$name" "$top" "${via:+$via, }$name"
            elif [ -f "$(dirname "$file")/$name" ]; then
                check "$(dirname "$file")/$name" "$top" "${via:+$via, }$name"
            elif ! allowed "$name"; then
                echo "${top#$src/} includes \"$name\"${via:+ through $via}"
                problems=$((problems + 1))
            fi
        fi
    done < "$file"
}

for file in "$src/$tier"/*; do
    seen=()
    check "$file" "$file" ""
done
if [ "$problems" -ne 0 ]; then
    echo "tier check: $problems host header(s) reached from $tier/"
    exit 1
fi
echo "tier check: $tier/ reaches no host header"
