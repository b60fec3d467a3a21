#!/usr/bin/env bash
# Builds the Debian package a second time, from a copy of the sources at
# another path, with another umask, time zone and locale, and compares it
# with the one scripts/package.sh left in build/: the same sources must give
# the same bytes. Prints one line per package and exits non-zero when one
# differs or the second build fails.
set -uo pipefail
cd "$(dirname "$0")/.."

shopt -s nullglob
built=(build/plugboard_*_amd64.deb build/plugboard-dbgsym_*_amd64.ddeb)
if ((${#built[@]} != 2)); then
  echo "check-reproducible: want one package and its debug symbols in build/, found: ${built[*]:-none} (run scripts/package.sh)" >&2
  exit 2
fi

scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
copy=$scratch/another-clone
mkdir -p "$copy" || exit 1
tar -c --exclude=./build --exclude=./.git . | tar -x -C "$copy" || exit 1
(cd "$copy" && umask 077 && TZ=XST-5:45 LC_ALL=C.UTF-8 bash scripts/package.sh) || exit 1

same=0
for file in "${built[@]}"; do
  if cmp "$file" "$copy/$file"; then
    echo "Built twice, the same bytes: $file"
  else
    echo "Built twice, different bytes: $file (compare with diffoscope)" >&2
    same=1
  fi
done
exit "$same"
