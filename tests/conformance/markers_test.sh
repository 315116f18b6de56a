#!/usr/bin/env bash
# Every case that carries a Wine-difference marker is listed in the README's
# section "Where Wine differs from Win32", and that list names no other case.
#   markers_test.sh CONFORMANCE_FOLDER README
set -euo pipefail
folder=$1 readme=$2

# Suite.Name of each marked case: the last TEST line before each marker.
marked=$(awk '
    /^TEST(_F|_P)?\(/ { line = $0; sub(/^TEST(_F|_P)?\(/, "", line); sub(/\).*/, "", line);
                        gsub(/[ \t]/, "", line); split(line, part, ","); current = part[1] "." part[2] }
    /^[ \t]*WINE_DIFFERENCE(_AS_ROOT)?\(/ { print current }
' "$folder"/*_test.cpp | sort)

# Suite.Name of each entry of the README section (its lines "- `Suite.Name`").
listed=$(awk '
    /^#+ / { inside = ($0 ~ /Where Wine differs from Win32/) ; next }
    inside && /^- `[A-Za-z0-9_]+\.[A-Za-z0-9_]+`/ { name = $0; sub(/^- `/, "", name); sub(/`.*/, "", name); print name }
' "$readme" | sort)

if [ "$marked" != "$listed" ]; then
    echo "marked in tests/conformance but not in the README:"
    comm -23 <(echo "$marked") <(echo "$listed") | sed -n 's/^./  &/p'
    echo "in the README but not marked:"
    comm -13 <(echo "$marked") <(echo "$listed") | sed -n 's/^./  &/p'
    exit 1
fi
echo "$(echo "$marked" | grep -c . || true) marked cases, all listed"
