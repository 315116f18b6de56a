#!/usr/bin/env bash
# Checks the inventory of the layer's process state (INVENTORY, src/state.h)
# against what the compiler made: every object file under the OBJECT_DIRs
# (one per source, CMake's "<...>/src/<folder>/<file>.cpp.o") is read with nm,
# and each object of process lifetime it defines (writable data, zeroed or
# not, thread-local, or a once-made local static: .bss, .data, .tbss, .tdata,
# never the read-only sections) must have its row, a line of the inventory
# "// <name> <file> ...". Names are compared without the anonymous namespace
# and without argument lists (win32RealFormats()::formats as
# win32RealFormats::formats); a static in a lambda counts as one of the
# enclosing function, and a once-made static the compiler kept only the
# guard variable of counts too. Objects that a header defines in every file
# that includes it (inline variables) need the name only. A row naming an
# object that no longer exists is an offence as well.
# Prints each offence and exits 1 when there is any.
#   check_state_inventory.sh INVENTORY OBJECT_DIR...
set -euo pipefail
inventory=$1
shift

# One line per object: "<source file> <name>", the source file relative to
# src/ ("-" for a header's inline variable). One nm for all objects: it puts
# "<object>:" before each name.
list_state() {
    # clang's AddressSanitizer gives an instrumented object a numbered copy of
    # its mangled name ("_ZN...E.0"), which no demangler reads: the number is
    # taken off before the names are demangled, here rather than by nm.
    find "$@" -name '*.o' -print0 | sort -z | xargs -0 nm -A --defined-only -f sysv |
        awk -F'|' '
            $4 !~ /OBJECT|TLS/ { next }
            $7 !~ /^\.(bss|data|tbss|tdata)/ || $7 ~ /^\.data\.rel\.ro/ { next }
            {
                at = index($1, ".o:")
                file = substr($1, 1, at - 1)
                sub(/.*\/src\//, "", file)
                name = substr($1, at + 3)
                sub(/ +$/, "", name)
                sub(/\.[0-9]+$/, "", name)
                print ($3 ~ /[uvVW]/ ? "-" : file), name
            }' | c++filt |
        awk '
            {
                file = $1
                name = substr($0, length(file) + 2)
                # A once-made static the compiler kept only the guard of.
                sub(/^guard variable for /, "", name)
                if (name ~ /^(DW\.ref\.|__|std::|typeinfo|vtable)/) next
                gsub(/\(anonymous namespace\)::/, "", name)
                # Drop argument lists, inner ones first: f(void (*)())::x -> f::x.
                while (match(name, /\([^()]*\)/))
                    name = substr(name, 1, RSTART - 1) substr(name, RSTART + RLENGTH)
                # A static in a lambda counts as one of the enclosing function
                # (gcc names the lambda {lambda#N}, clang $_N).
                gsub(/\[abi:[a-z0-9]+\]/, "", name)
                gsub(/::(\{lambda#[0-9]+\}|\$_[0-9]+)::operator const/, "", name)
                print file, name
            }' | sort -u
}

# The rows of the inventory: "<file> <name>", the name without its "()".
list_rows() {
    sed -nE 's|^// ([^ ]+) +([a-z0-9_]+/)?([a-z0-9_]+\.(cpp\|h)) .*|\2\3 \1|p' "$inventory" |
        sed 's/()//g' | sort -u
}

# The names of the rows that say their object is made once and read only.
list_constants() {
    sed -nE 's|^// ([^ ]+) +.*; once, read-only.*|\1|p' "$inventory" | sed 's/()//g'
}

state=$(list_state "$@")
rows=$(list_rows)
constants=$(list_constants)
problems=0
while read -r file name; do
    [ -n "$name" ] || continue
    if [ "$file" = - ]; then
        grep -q " $name\$" <<<"$rows" && continue
    else
        grep -qxF "$file $name" <<<"$rows" && continue
    fi
    echo "${file/#-/a header}: $name is not in the inventory"
    problems=$((problems + 1))
done <<<"$state"
while read -r file name; do
    [ -n "$name" ] || continue
    grep -q " $name\$" <<<"$state" && continue
    # A constant made once may be made by the compiler instead (clang
    # evaluates such a lambda and puts its value in read-only data).
    grep -qF "$name" <<<"$constants" && continue
    echo "$file: $name is in the inventory but not in the layer"
    problems=$((problems + 1))
done <<<"$rows"
echo "state check: $problems offence(s)"
[ "$problems" -eq 0 ]
