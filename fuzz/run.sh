#!/bin/sh
# Builds every fuzz target (the installed clang, libFuzzer; fuzz/CMakeLists.txt
# lists them) and runs each for its share of a fixed budget on its committed
# seed corpus, fuzz/corpus/NAME for NAME_fuzz. New inputs go to a scratch
# folder, so the committed corpora stay as they are. A target that does not
# build, stops on an input or does not finish fails; the others pass.
#
# PLUGBOARD_FUZZ_SECONDS: the budget for all targets together (default 120,
#   about 15 s a target). PLUGBOARD_JOBS: the build's parallelism (default:
#   the processors). PLUGBOARD_FUZZ_COUNTS: a file that gets
#   "PASSED FAILED SKIPPED", one test per target (the test command's summary).
# Extra arguments go to every fuzzer.
#
# An input that stops a target is kept as build/fuzz/crashes/NAME_fuzz-crash-*:
# add it to the target's corpus and its case to the matching unit table as a
# row (docs/reliability.md).
set -u
cd "$(dirname "$0")/.."
jobs=$(bash scripts/lib/jobs.sh) || exit 1
budget=${PLUGBOARD_FUZZ_SECONDS:-120}
case $budget in
  '' | *[!0-9]*) echo "PLUGBOARD_FUZZ_SECONDS must be a whole number of seconds." >&2; exit 1 ;;
esac
cmake --preset fuzz >/dev/null || exit 1
targets=$(cat build/fuzz/fuzz/targets.txt) || exit 1
count=$(echo "$targets" | wc -w)
share=$((budget / count))
[ "$share" -ge 1 ] || share=1
crashes=build/fuzz/crashes
mkdir -p "$crashes"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
failures=
for target in $targets; do
  echo "== $target: ${share} s"
  # Built one at a time, so a target that does not build cannot run from an older build.
  if ! ninja -C build/fuzz -j "$jobs" "$target"; then
    echo "$target: the build failed." >&2
    failed=$((failed + 1)) failures="$failures $target"
    continue
  fi
  mkdir "$work/$target"
  # -timeout: no single input may take 10 s (every parser is linear in its input).
  # libFuzzer says 77 for a crash by default, which elsewhere here means a skip.
  if build/fuzz/fuzz/"$target" -max_total_time="$share" -timeout=10 -error_exitcode=1 -timeout_exitcode=1 \
    -print_final_stats=1 -artifact_prefix="$crashes/$target-" "$@" "$work/$target" "fuzz/corpus/${target%_fuzz}"; then
    passed=$((passed + 1))
  else
    echo "$target: stopped on an input (kept in $crashes)." >&2
    failed=$((failed + 1)) failures="$failures $target"
  fi
done

echo "Fuzz targets: $passed passed, $failed failed${failures:+ (}${failures# }${failures:+)}."
if [ -n "${PLUGBOARD_FUZZ_COUNTS:-}" ]; then
  echo "$passed $failed 0" >"$PLUGBOARD_FUZZ_COUNTS"
fi
[ "$failed" -eq 0 ]
