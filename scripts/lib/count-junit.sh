#!/usr/bin/env bash
# Usage: count-junit.sh REPORT
# Counts a ctest JUnit report and prints "PASSED FAILED SKIPPED". Skipped are
# only the tests that exited with their SKIP_RETURN_CODE 77 (our test mains do
# so when a case skipped and nothing failed); a program that is missing or was
# never built, a disabled test, a crash, a time-out all count as failed.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: count-junit.sh REPORT" >&2; exit 2; }
perl -0777 -ne '
  my ($passed, $failed, $skipped) = (0, 0, 0);
  while (/<testcase\b([^>]*?)(?:\/>|>(.*?)<\/testcase>)/sg) {
    my ($attributes, $body) = ($1, $2 // "");
    my ($status) = $attributes =~ /\bstatus="([^"]*)"/;
    $status //= "";
    if ($status eq "run") { $passed++ }
    elsif ($status eq "notrun" && $body =~ /<skipped message="SKIP_RETURN_CODE=77"/) { $skipped++ }
    else { $failed++ }
  }
  print "$passed $failed $skipped\n";' "$1"
