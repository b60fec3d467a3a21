#!/usr/bin/env bash
# Usage: summary-self-test.sh [FOLDER]
# The test command's first pass, on the scratch project
# tests/summary-self-test (built in FOLDER, else in a temporary one):
# - the counting (count-junit.sh) with our test main and case discovery: a
#   passing case, a suite whose set-up fails (GoogleTest shows its cases as
#   skipped), a skipped case, a program that does not exist and a case that
#   crashes must read exactly "1 passed, 3 failed, 1 skipped" (all on purpose,
#   as the cases' names and the line printed say);
# - the names: cases over rows that GoogleTest can show only as a dump of
#   their bytes are listed by two builds; both listings must give the names of
#   tests/summary-self-test/names.txt.
set -uo pipefail
lib=$(cd "$(dirname "$0")" && pwd)
project=$lib/../../tests/summary-self-test
if [ $# -ge 1 ]; then
  work=$1
  mkdir -p "$work" || exit 1
else
  work=$(mktemp -d) || exit 1
  trap 'rm -rf "$work"' EXIT
fi
build=$work/build

listed_names() { ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p' | LC_ALL=C sort; }

cmake -S "$project" -B "$build" -G Ninja >/dev/null || exit 1
cmake --build "$build" >/dev/null || exit 1
listed_names >"$work/names.1" || exit 1

# What ctest says of the deliberate failures ("Errors while running CTest")
# is shown only when the counting is wrong.
ctest --test-dir "$build" -R '^self\.' --output-junit "$work/junit.xml" >"$work/ctest.log" 2>&1
counts=$(bash "$lib/count-junit.sh" "$work/junit.xml") || exit 1
read -r passed failed skipped <<<"$counts"
# The scratch project's failures and skip are deliberate: the line says so,
# lest "3 failed" be read as a fault of Plugboard's.
status=0
if [ "$passed $failed $skipped" = "1 3 1" ]; then
  echo "Self-test of the summary: right. Its scratch project's cases, which fail and skip on purpose, counted as they must: 1 passed, 3 failed (deliberately), 1 skipped (deliberately)."
else
  echo "Self-test of the summary: WRONG. Its scratch project's cases, which fail and skip on purpose, counted $passed passed, $failed failed, $skipped skipped; they must count 1 passed, 3 failed, 1 skipped. ctest said:" >&2
  cat "$work/ctest.log" >&2
  status=1
fi

# The second build links the programs again, and so lists their cases again.
rm -f "$build/self_test" "$build/row_names"
cmake --build "$build" >/dev/null || exit 1
listed_names >"$work/names.2" || exit 1
LC_ALL=C sort "$project/names.txt" >"$work/names.expected" || exit 1
if ! diff -u "$work/names.1" "$work/names.2" >&2; then
  echo "The names moved between two builds: a test name must not show a parameter's value." >&2
  status=1
elif ! diff -u "$work/names.expected" "$work/names.1" >&2; then
  echo "The names are not those of tests/summary-self-test/names.txt." >&2
  status=1
else
  echo "Self-test of the names: $(wc -l <"$work/names.1") names, the same from two builds"
fi
exit "$status"
