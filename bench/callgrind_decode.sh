#!/bin/sh
# Instructions per input octet of the decoder, of libtelnet and of plain
# widening, under callgrind, on 4 MiB of each bench stream. Counts only the
# decoding pass (the stream is generated outside the counted region).
# Usage: bench/callgrind_decode.sh [build dir, default build/release]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build/release}
[ -d "$build" ] || cmake --preset release >/dev/null
ninja -C "$build" decode_bench >/dev/null
bin="$build/bench/decode_bench"
mib=4
octets=$((mib * 1048576))
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

printf '%-18s %8s %10s %8s %8s\n' stream ours libtelnet ratio floor
for kind in 0 1 2 3; do
  name=$("$bin" --one "$kind" floor 0.001 | sed 's/ floor:.*//')
  line="$name"
  for impl in ours libtelnet floor; do
    valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out/cg.out" \
      "$bin" --one "$kind" "$impl" "$mib" >/dev/null 2>"$out/log"
    ir=$(sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$out/log")
    eval "ir_$impl=$ir"
  done
  printf '%-18s %8s %10s %8s %8s\n' "$line" \
    "$(echo "scale=2; $ir_ours / $octets" | bc)" \
    "$(echo "scale=2; $ir_libtelnet / $octets" | bc)" \
    "$(echo "scale=2; $ir_libtelnet / $ir_ours" | bc)x" \
    "$(echo "scale=2; $ir_floor / $octets" | bc)"
done
