#!/usr/bin/env bash
# Installs what only the tests need: the cluster fencer and the reference fence
# agents (fence_plugboard is tested against them) and xmllint; a headless
# Wayland compositor (weston) for the panel on Wayland; a session bus of the
# tests' own (dbus-daemon), the accessibility bus (at-spi2-core) and a screen
# reader's view of it (python3-pyatspi) for the accessibility tests. Installing a
# cluster stack must not start one: a policy-rc.d that answers 101 ("action
# forbidden") keeps every service from starting during the install, and the
# cluster's units that this script installed are not left enabled for the next
# boot either. Does nothing when all is there.
set -euo pipefail

packages=(fence-agents pacemaker pacemaker-cli-utils libxml2-utils
  weston xkb-data dbus-daemon at-spi2-core python3-pyatspi)
# Services these packages bring that would form or join a cluster at boot.
cluster_units=(corosync pacemaker)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
((${#missing[@]})) || exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo -n)

# Units already installed before stay as their owner set them.
new_units=()
for unit in "${cluster_units[@]}"; do
  dpkg-query -W -f='${Status}' "$unit" 2>/dev/null | grep -q "install ok installed" || new_units+=("$unit")
done

policy=/usr/sbin/policy-rc.d
saved=""
restore_policy() {
  "${sudo[@]}" rm -f "$policy"
  if [ -n "$saved" ]; then "${sudo[@]}" mv "$saved" "$policy"; fi
}
if [ -e "$policy" ] || [ -L "$policy" ]; then
  saved="$policy.plugboard-saved.$$"
  "${sudo[@]}" mv "$policy" "$saved"
fi
trap restore_policy EXIT
printf '#!/bin/sh\n# Installed for the duration of a test install: start no service.\nexit 101\n' |
  "${sudo[@]}" tee "$policy" >/dev/null
"${sudo[@]}" chmod 755 "$policy"

echo "Installing (no service is started): ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"

for unit in "${new_units[@]}"; do
  if [ -e "/lib/systemd/system/$unit.service" ] && command -v systemctl >/dev/null; then
    # --no-reload: works with or without a running systemd.
    "${sudo[@]}" systemctl --no-reload disable "$unit.service" >/dev/null 2>&1 || true
  fi
done
