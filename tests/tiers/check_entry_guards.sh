#!/usr/bin/env bash
# Checks that every exported function of TIER (a folder under SRC) is in the
# entry pattern: its body opens with the guard of GUARD_HEADER (PlatApiCall
# under its own name, or PlatApiEntry), leaves the rules to a function of
# their own (no loop, no switch, one return at most) and traces. The exports
# that header lists as exempt (lines "//   Name, Name: why") are left out.
# Prints each offence and exits 1 when there is any.
#   check_entry_guards.sh SRC TIER GUARD_HEADER
set -euo pipefail
src=$1 tier=$2 header=$3

exempt=$(sed -nE 's|^//   ([A-Za-z_][A-Za-z0-9_]*(, [A-Za-z_][A-Za-z0-9_]*)*):.*|\1|p' "$header" | tr ',\n' '  ')

problems=0
for file in "$src/$tier"/*.cpp; do
    # One line per export: "name<TAB>its first statement<TAB>1 when it
    # traces<TAB>its returns, loops and switches".
    while IFS=$'\t' read -r name first traced rules; do
        case " $exempt " in *" $name "*) continue ;; esac
        where="${file#$src/}: $name"
        if [ "$first" != "PlatApiCall call(\"$name\");" ] && [ "$first" != "PlatApiEntry entry;" ]; then
            echo "$where opens without its own guard"
            problems=$((problems + 1))
        elif [ "$rules" -gt 1 ]; then
            echo "$where keeps rules of its own"
            problems=$((problems + 1))
        elif [ "$traced" != 1 ]; then
            echo "$where has no trace"
            problems=$((problems + 1))
        fi
    done < <(awk '
        # A definition of an export begins at the line that names it after
        # WINAPI without ending in ";" (a declaration).
        !body && match($0, /WINAPI[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*\(/) && $0 !~ /;[ \t]*$/ {
            name = substr($0, RSTART, RLENGTH); sub(/^WINAPI[ \t]+/, "", name); sub(/[ \t]*\($/, "", name)
            head = 1; next
        }
        head && /^\{/ { head = 0; body = 1; first = ""; traced = 0; rules = 0; next }
        body && /^\}/ { printf "%s\t%s\t%d\t%d\n", name, first, traced, rules; body = 0; next }
        body {
            line = $0; sub(/^[ \t]+/, "", line); sub(/[ \t]+$/, "", line)
            if (first == "" && line != "" && line !~ /^\/\//) first = line
            if (line ~ /TRACE|[Tt]race[A-Z]/) traced = 1
            if (line ~ /(^|[^A-Za-z0-9_])return([^A-Za-z0-9_]|$)/) rules += 1
            if (line ~ /(^|[^A-Za-z0-9_])(for|while|switch)[ \t]*\(/) rules += 2
        }
    ' "$file")
done
if [ "$problems" -ne 0 ]; then
    echo "entry check: $problems export(s) of $tier/ out of the entry pattern"
    exit 1
fi
echo "entry check: every export of $tier/ opens its guard and traces"
