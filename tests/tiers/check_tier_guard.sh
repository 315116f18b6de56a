#!/usr/bin/env bash
# Checks the Win32 tier's stand-ins for host headers (GUARD, searched before
# the system's folders in that tier's include path):
#   - every host header that a file under SRC outside the tier includes (the
#     drivers, the infrastructure) has a stand-in, so that the tier cannot
#     reach one the layer uses;
# and, given a compiler CXX (with its options):
#   - every stand-in stops a compile, included as <name> and as "name";
#   - the standard library still compiles in front of the guard, and
#     <pthread.h> still stops after the headers that read the host's.
# Prints each offence and exits 1 when there is any.
#   check_tier_guard.sh GUARD SRC TIER [CXX [OPTION]...]
set -euo pipefail
guard=$1 src=$2 tier=$3
shift 3
problems=0
message="a Win32-tier file includes a host header"

# True for a header of C's own library: the C++ library includes those, so
# no stand-in can replace them (and the tier check allows none of them).
c_library() {
    case "$1" in
        assert.h|ctype.h|errno.h|fenv.h|float.h|inttypes.h|limits.h|locale.h|math.h|setjmp.h|signal.h|\
        stdarg.h|stddef.h|stdint.h|stdio.h|stdlib.h|string.h|time.h|wchar.h|wctype.h|uchar.h) return 0 ;;
        *) return 1 ;;
    esac
}

# The layer's own headers, which are no host's.
layer_header() {
    case "$1" in
        windows.h|w32test.h|w32testsupport.h|w32probe.h) return 0 ;;
        *) return 1 ;;
    esac
}

while IFS= read -r found; do
    file=${found%%:*} name=${found#*:}
    if ! layer_header "$name" && ! c_library "$name" && [ ! -f "$guard/$name" ]; then
        echo "${file#$src/} includes <$name>, which has no stand-in"
        problems=$((problems + 1))
    fi
done < <(grep -rEo --include='*.cpp' --include='*.h' '^[[:space:]]*#[[:space:]]*include[[:space:]]*<[^>]*[./][^>]*>' \
             "$src" | grep -v "^$src/$tier/" | sed -E 's/^([^:]*):.*<([^>]*)>$/\1:\2/' | sort -u)

if [ $# -gt 0 ]; then
    # Compiles the text on standard input with the tier's guard in front;
    # prints the compiler's messages. Every error is shown (clang stops at
    # 20 otherwise), so that one compile tries every stand-in.
    limit=()
    "$1" --version | grep -q clang && limit=(-ferror-limit=0)
    compile() { "$@" "${limit[@]}" -std=c++17 -I"$guard" -fsyntax-only -x c++ - 2>&1 || true; }
    standins=$(cd "$guard" && find . -name '*.h' | sed 's|^\./||' | sort)
    for form in '<%s>' '"%s"'; do
        errors=$(for name in $standins; do printf "#include $form\n" "$name"; done | compile "$@")
        for name in $standins; do
            if ! grep -qF "$guard/$name:" <<<"$(grep -F "$message" <<<"$errors")"; then
                echo "the stand-in for $(printf "$form" "$name") does not stop a compile"
                problems=$((problems + 1))
            fi
        done
    done

    # <csignal> is left out: glibc's signal.h reads <unistd.h> (for
    # SIGSTKSZ) under _GNU_SOURCE, and signals are no business of the tier.
    standard="algorithm any array atomic bitset cassert cctype cerrno cfenv cfloat charconv chrono cinttypes
        climits clocale cmath codecvt complex condition_variable csetjmp cstdarg cstddef cstdint cstdio
        cstdlib cstring ctime cuchar cwchar cwctype deque exception execution filesystem forward_list fstream
        functional future initializer_list iomanip ios iosfwd iostream istream iterator limits list locale map
        memory memory_resource mutex new numeric optional ostream queue random ratio regex scoped_allocator set
        shared_mutex sstream stack stdexcept streambuf string string_view system_error thread tuple type_traits
        typeindex typeinfo unordered_map unordered_set utility valarray variant vector"
    errors=$(for header in $standard; do echo "#include <$header>"; done | compile "$@")
    if [ -n "$errors" ]; then
        echo "the standard library does not compile in front of the guard:"
        head -5 <<<"$errors"
        problems=$((problems + 1))
    fi
    if ! grep -qF "$message" <<<"$(printf '#include <mutex>\n#include <pthread.h>\n' | compile "$@")"; then
        echo "the stand-in for <pthread.h> does not stop a compile after <mutex>"
        problems=$((problems + 1))
    fi
fi

if [ "$problems" -ne 0 ]; then
    echo "guard check: $problems offence(s)"
    exit 1
fi
echo "guard check: every host header of the layer has a stand-in${1:+, and each stops a compile}"
