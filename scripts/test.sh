#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test pass: the tests with
# AddressSanitizer + UndefinedBehaviorSanitizer, those labelled tsan with
# ThreadSanitizer, then every fuzz target for its share of a short fixed time,
# then the Debian package is built and checked. A self-test of the counting
# and the test names comes first. Tests run in a network namespace of their
# own (scripts/lib/isolation.sh). Every pass runs even when an earlier one
# failed; the closing summary counts passed, failed and skipped tests per pass
# and in total, with each pass's duration, and the command fails when
# anything failed.
#
# PLUGBOARD_JOBS: how many jobs the builds and tests run at once (default:
# the processors). PLUGBOARD_PASSES: only the passes named, by their keys
# below (e.g. "summary asan"); by default every pass.
#
# Adding a pass: write a function that runs it and, for counts finer than
# "the pass worked or not", calls record_counts PASSED FAILED SKIPPED; then
# add_pass KEY NAME FUNCTION below the others. A function that records nothing
# counts as one passed test when it returns 0 and one failed test otherwise.
set -uo pipefail
cd "$(dirname "$0")/.."

jobs=$(bash scripts/lib/jobs.sh) || exit 1

bash scripts/install-deps.sh || { echo "Installing the dependencies failed." >&2; exit 1; }
bash scripts/install-test-deps.sh || { echo "Installing the test dependencies failed." >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

source scripts/lib/isolation.sh
find_private_net

# --- passes -----------------------------------------------------------------

pass_keys=()
pass_names=()
pass_functions=()
add_pass() {
  pass_keys+=("$1")
  pass_names+=("$2")
  pass_functions+=("$3")
}

counts_file=
record_counts() { echo "$1 $2 $3" >"$counts_file"; }

# Runs ctest (in a private network namespace, see run_isolated) with the given
# arguments and records its counts from its JUnit report.
run_ctest() {
  local junit="$scratch/junit.xml" status counts passed failed skipped
  rm -f "$junit"
  run_isolated ctest "$@" --output-junit "$junit"
  status=$?
  if [ ! -s "$junit" ]; then
    echo "ctest wrote no report." >&2
    return 1
  fi
  counts=$(bash scripts/lib/count-junit.sh "$junit") || return 1
  read -r passed failed skipped <<<"$counts"
  record_counts "$passed" "$failed" "$skipped"
  [ "$status" -eq 0 ] && [ "$failed" -eq 0 ]
}

# The counting and the names, proved on a scratch project
# (tests/summary-self-test) built with our test main and case discovery.
pass_summary_self_test() { bash scripts/lib/summary-self-test.sh "$scratch/summary-self-test"; }
add_pass summary "Summary self-test" pass_summary_self_test

# Sanitizer options come with the test presets (CMakePresets.json).
pass_asan_ubsan() {
  cmake --preset debug >/dev/null || return 1
  cmake --build --preset debug -j "$jobs" || return 1
  run_ctest --preset debug -j "$jobs"
}
add_pass asan "AddressSanitizer + UBSan" pass_asan_ubsan

pass_tsan() {
  cmake --preset tsan >/dev/null || return 1
  # Only the programs whose tests carry the tsan label (tests/CMakeLists.txt
  # collects them): the threads meet there.
  cmake --build --preset tsan -j "$jobs" --target tsan_programs || return 1
  run_ctest --preset tsan -j "$jobs" -L tsan
}
add_pass tsan "ThreadSanitizer" pass_tsan

# Every fuzz target for its share of a fixed time, each counted as a test.
pass_fuzz() {
  local counts="$scratch/fuzz-counts" status passed failed skipped
  rm -f "$counts"
  PLUGBOARD_FUZZ_COUNTS="$counts" bash fuzz/run.sh
  status=$?
  if [ -s "$counts" ]; then
    read -r passed failed skipped <"$counts"
    record_counts "$passed" "$failed" "$skipped"
  fi
  return "$status"
}
add_pass fuzz "Fuzzing the parsers" pass_fuzz

# Built from the release preset, then checked: contents, lintian, metadata.
# Then built again from a copy at another path, with another umask, time zone
# and locale: both builds must give the same bytes.
pass_package() {
  (umask 002 && TZ=UTC0 LC_ALL=C bash scripts/package.sh) || return 1
  bash scripts/check-package.sh || return 1
  bash scripts/check-reproducible.sh
}
add_pass package "Debian package" pass_package

# --- run the passes, then the summary ----------------------------------------

selected=("${pass_keys[@]}")
if [ -n "${PLUGBOARD_PASSES:-}" ]; then
  read -r -a selected <<<"$PLUGBOARD_PASSES"
  known=$((${#selected[@]} > 0))
  for key in "${selected[@]}"; do
    [[ " ${pass_keys[*]} " == *" $key "* ]] || known=0
  done
  if ((!known)); then
    echo "PLUGBOARD_PASSES names passes by their keys: ${pass_keys[*]}." >&2
    exit 1
  fi
  echo "Only the passes that PLUGBOARD_PASSES names: ${selected[*]}."
fi

total_passed=0 total_failed=0 total_skipped=0
summary=()
for i in "${!pass_names[@]}"; do
  [[ " ${selected[*]} " == *" ${pass_keys[$i]} "* ]] || continue
  name=${pass_names[$i]}
  echo "== $name"
  counts_file="$scratch/counts.$i"
  : >"$counts_file"
  start=$SECONDS
  "${pass_functions[$i]}"
  status=$?
  duration=$((SECONDS - start))
  read -r passed failed skipped <"$counts_file" || true
  if [ -z "${passed:-}" ]; then
    if [ "$status" -eq 0 ]; then passed=1 failed=0; else passed=0 failed=1; fi
    skipped=0
  elif [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
    failed=1  # the pass failed outside its tests (a build, a report)
  fi
  [ "$status" -eq 0 ] || echo "== $name failed (exit code $status)" >&2
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
  total_skipped=$((total_skipped + skipped))
  summary+=("$(printf '  %-28s passed %5d   failed %3d   skipped %3d   %2dm%02ds' \
    "$name" "$passed" "$failed" "$skipped" $((duration / 60)) $((duration % 60)))")
  unset passed failed skipped
done

echo
echo "== Summary (per pass; CI allows 90 minutes in all, this run took $((SECONDS / 60))m$(printf '%02d' $((SECONDS % 60)))s)"
printf '%s\n' "${summary[@]}"
echo "Summary: $total_passed passed, $total_failed failed, $total_skipped skipped"
[ "$total_failed" -eq 0 ]
