#!/usr/bin/env bash
# Installs from Debian's packages (12 or 13) whatever building, testing and running
# Plugboard needs and this machine lacks. Does nothing when all is there.
set -euo pipefail

# No version in a name where the release's default serves: clang and
# libclang-rt-dev are clang 14 on Debian 12, clang 19 on Debian 13. iproute2
# brings up the loopback of the tests' own network namespace (scripts/test.sh).
# qt6-wayland: the panel's window on a Wayland desktop (the package recommends it).

packages=(
  ca-certificates g++ cmake ninja-build pkg-config git
  qt6-base-dev qt6-wayland libx11-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev libtelnet-dev
  clang libclang-rt-dev
  libre2-dev libc-ares-dev
  xvfb xauth xdotool x11-utils x11-apps imagemagick
  telnet procps valgrind iproute2
  powerman
  dpkg-dev file fakeroot scdoc xsltproc librsvg2-bin lintian appstream desktop-file-utils
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  sudo=()
  # -n: a sudo that wants a password fails at once instead of waiting for one.
  [ "$(id -u)" -eq 0 ] || sudo=(sudo -n)
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
# powerman's package registers its service disabled and starts nothing; the
# tests run a powermand of their own, on an address of their own, either way.
