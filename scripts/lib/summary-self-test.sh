#!/usr/bin/env bash
# Usage: summary-self-test.sh [FOLDER]
# The test command's first pass, on the scratch project
# tests/summary-self-test (built in FOLDER, else in a temporary one):
# - the counting (count-junit.sh) with our test main and case discovery: a
#   passing case, a suite whose set-up fails (GoogleTest shows its cases as
#   skipped), a skipped case, a program that does not exist and a case that
#   crashes must read exactly "1 passed, 3 failed, 1 skipped";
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

ctest --test-dir "$build" -R '^self\.' --output-junit "$work/junit.xml" >/dev/null
counts=$(bash "$lib/count-junit.sh" "$work/junit.xml") || exit 1
read -r passed failed skipped <<<"$counts"
echo "Self-test of the summary: $passed passed, $failed failed, $skipped skipped"
status=0
[ "$passed $failed $skipped" = "1 3 1" ] || { echo "The counting is wrong: the self-test must read 1 passed, 3 failed, 1 skipped." >&2; status=1; }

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
