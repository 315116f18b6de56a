#!/usr/bin/env bash
# Runs a conformance program on our layer in a root of its own (registry
# store and drive C), made fresh here and removed afterwards, as the Wine
# stage runs it in a fresh prefix.
#   run-native.sh PROGRAM [ARGS...]
set -uo pipefail
root=$(mktemp -d /tmp/conformance-root-XXXXXX)
trap 'rm -rf "$root"' EXIT
W32_ROOT="$root" "$@"
