#!/usr/bin/env bash
# Builds the Debian package of Plugboard from the release preset and leaves it
# as build/plugboard_VERSION_amd64.deb, its debug symbols beside it as
# build/plugboard-dbgsym_VERSION_amd64.ddeb. Installs what is missing first.
#
# The same sources give the same bytes, whatever the folder, umask, time zone
# or locale: scripts/check-reproducible.sh builds again and compares.
# PLUGBOARD_JOBS sets the build's parallelism (default: the processors).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(bash scripts/lib/jobs.sh)

bash scripts/install-deps.sh

# Files made with the modes a package wants, not the caller's umask; every
# time stamp (archive members, gzip, the icon that rcc embeds) is the date of
# the changelog's newest entry, which is there without .git too.
umask 022
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/changelog -S Timestamp)
export SOURCE_DATE_EPOCH

# Its own build folder: no tests or benchmarks, Debian's hardening flags, and
# the release build that the benchmarks use stays as it is. Debian's flags map
# this folder to "." in debug information and __FILE__; the build folder is
# mapped too, so that the build-ids do not depend on where it was.
dir=build/package
mkdir -p "$dir"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS) -ffile-prefix-map=$(realpath "$dir")=$dir"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake --preset release -B "$dir" -DPLUGBOARD_TESTS=OFF -DPLUGBOARD_BENCH=OFF -DPLUGBOARD_PACKAGE=ON \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$dir" -j "$jobs"

rm -rf "$dir/cpack" build/plugboard_*.deb build/plugboard-dbgsym_*.ddeb
cpack --config "$dir/CPackConfig.cmake" -B "$dir/cpack"
mv "$dir"/cpack/plugboard_*_amd64.deb "$dir"/cpack/plugboard-dbgsym_*_amd64.ddeb build/

# CPack of CMake 3.25 writes the dbgsym package's md5sums with the absolute
# paths of its staging folder, not relative to the root as dpkg wants (and as
# would make two builds alike): rebuilt by dpkg-deb from the same files then.
ddeb=$(echo build/plugboard-dbgsym_*_amd64.ddeb)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -R "$ddeb" "$tree/root"
if grep -q '^[0-9a-f]*  /' "$tree/root/DEBIAN/md5sums"; then
  sed -i 's|^\([0-9a-f]*\)  /.*-dbgsym/|\1  |' "$tree/root/DEBIAN/md5sums"
  dpkg-deb --root-owner-group -Zgzip --build "$tree/root" "$ddeb" >/dev/null
fi
ls build/plugboard_*_amd64.deb build/plugboard-dbgsym_*_amd64.ddeb
