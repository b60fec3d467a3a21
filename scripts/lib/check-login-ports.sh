#!/usr/bin/env bash
# Port 1234 of every loopback address that the tests use (listed once, in
# tests/login-addresses.txt) must be free, or tests would fail one by one with
# "Address already in use". Tried by binding, where the tests will run (the
# test command calls this inside their network namespace); perl-base is on
# every Debian. Exits 1, naming the taken addresses, when one is taken.
set -euo pipefail
addresses="$(dirname "$0")/../../tests/login-addresses.txt"
taken=$(perl -MIO::Socket::INET -ne '
  next unless /^(\d+) (\d+)/;
  for my $n ($1 .. $2) {
    my $s = IO::Socket::INET->new(LocalAddr => "127.0.0.$n", LocalPort => 1234, Proto => "tcp",
                                  Listen => 1, ReuseAddr => 1);
    if ($s) { close $s } else { print "127.0.0.$n:1234 ($!)\n" }
  }' "$addresses")
if [ -n "$taken" ]; then
  echo "These loopback addresses' port 1234 is taken; the tests need it free:" >&2
  echo "$taken" >&2
  echo "Stop whatever listens there (a simulated switch?) and run this again." >&2
  exit 1
fi
