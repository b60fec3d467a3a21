#!/usr/bin/env bash
# Builds the Debian package of Plugboard from the release preset and leaves it
# as build/plugboard_VERSION_amd64.deb. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# Its own build folder: no tests or benchmarks, Debian's hardening flags, and
# the release build that the benchmarks use stays as it is.
dir=build/package
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake --preset release -B "$dir" -DPLUGBOARD_TESTS=OFF -DPLUGBOARD_BENCH=OFF -DPLUGBOARD_PACKAGE=ON \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$dir" -j "$(nproc)"

rm -rf "$dir/cpack" build/plugboard_*.deb
cpack --config "$dir/CPackConfig.cmake" -B "$dir/cpack"
mv "$dir"/cpack/plugboard_*_amd64.deb build/
ls build/plugboard_*_amd64.deb
