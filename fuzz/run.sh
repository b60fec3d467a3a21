#!/bin/sh
# Builds the decoder fuzzer (the installed clang, libFuzzer) and runs it for about 30 s
# on the committed seed corpus. New inputs go to a scratch folder, so the
# committed corpus stays as it is. Extra arguments go to the fuzzer.
# PLUGBOARD_JOBS sets the build's parallelism (default: the processors).
set -eu
cd "$(dirname "$0")/.."
jobs=$(bash scripts/lib/jobs.sh)
cmake --preset fuzz >/dev/null
ninja -C build/fuzz -j "$jobs" decoder_fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/fuzz/fuzz/decoder_fuzz -max_total_time=30 -print_final_stats=1 "$@" "$work" fuzz/corpus
