# Sourced by scripts/test.sh: where the tests run.
#
# Each pass's tests run in a network namespace of their own with only a
# loopback, so a simulator, the panel, a demo or another test run on this
# machine cannot take their addresses (and they cannot disturb those). Tests
# see PLUGBOARD_PRIVATE_NETNS=1 there; those that must never run on a shared
# network skip without it (tests/support/PrivateNetns.h).

isolation_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Sets private_net to 1 when this machine gives a private network namespace,
# else to 0, saying what that means.
find_private_net() {
  private_net=0
  if command -v unshare >/dev/null && command -v ip >/dev/null && unshare -n ip link set lo up 2>/dev/null; then
    private_net=1
  else
    echo "No private network namespace here (unshare -n needs root, ip and kernel support): the tests use this machine's loopback, and those that need a namespace of their own skip."
  fi
}

# Runs a command that runs tests: in a private network namespace when there
# is one, after the port check done where the tests will run.
run_isolated() {
  if ((private_net)); then
    PLUGBOARD_PRIVATE_NETNS=1 unshare -n bash -c 'ip link set lo up && bash "$1" && shift && exec "$@"' \
      isolated "$isolation_lib/check-login-ports.sh" "$@"
  else
    bash "$isolation_lib/check-login-ports.sh" && "$@"
  fi
}
