#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh built (or the .deb given)
# and its debug symbols package beside it: every file it must hold, stripped
# programs without .comment whose build-ids name their debug symbols,
# reproducible compressed files,
# the control fields, and what desktop-file-validate, appstreamcli and lintian
# say. Prints one line per failure and exits non-zero when there was any.
set -euo pipefail
cd "$(dirname "$0")/.."
# No pipe into a reader that may stop early (grep -q, head): with pipefail the
# writer's SIGPIPE would fail the line at random.

shopt -s nullglob
debs=("${1:-}")
[ -n "${debs[0]}" ] || debs=(build/plugboard_*_amd64.deb)
if ((${#debs[@]} != 1)) || [ ! -f "${debs[0]}" ]; then
  echo "check-package: want exactly one package, found: ${debs[*]:-none} (run scripts/package.sh)" >&2
  exit 2
fi
deb=${debs[0]}
echo "Checking $deb"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

root=$(mktemp -d)
dbgsym_root=$(mktemp -d)
trap 'rm -rf "$root" "$dbgsym_root"' EXIT
dpkg-deb -x "$deb" "$root"
deb_name=$(basename "$deb")
ddeb=$(dirname "$deb")/${deb_name/#plugboard_/plugboard-dbgsym_}
ddeb=${ddeb%.deb}.ddeb

app_id=io.github.plugboard.plugboard
programs=(plugboard plugboard-ctl plugboard-switchsim)
expected=(
  "${programs[@]/#/usr/bin/}"
  "usr/share/applications/$app_id.desktop"
  "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
  "usr/share/metainfo/$app_id.metainfo.xml"
  "usr/share/plugboard/powerman/plugboard.dev"
  "usr/share/plugboard/powerman/plugboard-2.4.dev"
  usr/share/doc/plugboard/copyright
  usr/share/doc/plugboard/changelog.gz
  usr/share/doc/plugboard/examples/powerman.conf.example
)
for size in 16 24 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
for program in "${programs[@]}"; do
  expected+=("usr/share/man/man1/$program.1.gz")
done
# The fence agent: where the cluster's fencer looks for agents, its page in section 8.
agents=(fence_plugboard)
for agent in "${agents[@]}"; do
  expected+=("usr/sbin/$agent" "usr/share/man/man8/$agent.8.gz")
done

# What the package lists, as dpkg will install it.
listing=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||')
for path in "${expected[@]}"; do
  grep -qxF "$path" <<<"$listing" || fail "the package lacks /$path"
done

for program in "${programs[@]}"; do
  file=$root/usr/bin/$program
  [ -f "$file" ] || continue
  [ -x "$file" ] || fail "/usr/bin/$program is not executable"
  [[ $(file -b "$file") == *", stripped"* ]] || fail "/usr/bin/$program is not stripped"
done
metadata=$(mktemp)
trap 'rm -rf "$root" "$metadata"' EXIT
for agent in "${agents[@]}"; do
  file=$root/usr/sbin/$agent
  [ -f "$file" ] || continue
  [ -x "$file" ] || fail "/usr/sbin/$agent is not executable"
  [[ $(file -b "$file") == *", stripped"* ]] || fail "/usr/sbin/$agent is not stripped"
  # The fencer reads the metadata to register a device; it must come out whole.
  "$file" -o metadata >"$metadata" 2>/dev/null || fail "$agent -o metadata failed"
  if command -v xmllint >/dev/null && [ -f /usr/share/cluster/relaxng/metadata.rng ]; then
    xmllint --noout --relaxng /usr/share/cluster/relaxng/metadata.rng "$metadata" 2>/dev/null ||
      fail "$agent's metadata does not validate against metadata.rng"
  fi
done

# The compiler's version note goes (packaging/CMakeLists.txt); the build-id
# stays and names the program's file in plugboard-dbgsym.
if [ -f "$ddeb" ]; then
  dpkg-deb -x "$ddeb" "$dbgsym_root"
  dpkg-deb -e "$ddeb" "$dbgsym_root/DEBIAN"
  (cd "$dbgsym_root" && md5sum --check --quiet DEBIAN/md5sums) || fail "the md5sums of $ddeb do not match its files"
else
  fail "no debug symbols package $ddeb"
fi
build_id_of() { readelf -n "$1" 2>/dev/null | sed -n 's/^ *Build ID: *\([0-9a-f]*\)$/\1/p'; }
for program in "${programs[@]}"; do
  file=$root/usr/bin/$program
  [ -f "$file" ] || continue
  sections=$(readelf -S --wide "$file")
  ! grep -q ' \.comment ' <<<"$sections" || fail "/usr/bin/$program has a .comment section"
  grep -q ' \.note\.gnu\.build-id ' <<<"$sections" || fail "/usr/bin/$program has no .note.gnu.build-id section"
  build_id=$(build_id_of "$file")
  if [ -z "$build_id" ]; then
    fail "/usr/bin/$program has no build-id"
    continue
  fi
  [ -f "$ddeb" ] || continue
  debug=usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug
  if [ ! -f "$dbgsym_root/$debug" ]; then
    fail "plugboard-dbgsym lacks /$debug, the symbols of /usr/bin/$program"
    continue
  fi
  [ "$(build_id_of "$dbgsym_root/$debug")" = "$build_id" ] || fail "/$debug is not the symbols of /usr/bin/$program"
  grep -q ' \.debug_info ' <<<"$(readelf -S --wide "$dbgsym_root/$debug" 2>/dev/null)" || fail "/$debug holds no debug information"
done

# gzip -n: no file name and no time stamp in the header (bytes 3 to 7 zero).
for path in $(grep '\.gz$' <<<"$listing"); do
  header=$(od -An -tu1 -j3 -N5 "$root/$path" | tr -s ' ')
  [ "$header" = " 0 0 0 0 0" ] || fail "/$path carries a name or time stamp (compress with gzip -9n)"
  gzip -t "$root/$path" || fail "/$path is not a valid gzip file"
done

# Pictures of the size their folder promises.
for size in 16 24 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  [ -f "$png" ] || continue
  [[ $(file -b "$png") == "PNG image data, $size x $size"* ]] || fail "$png is not a ${size}x${size} PNG"
done

# One version everywhere: the package, its changelog and the metadata's newest release.
version=$(dpkg-deb -f "$deb" Version)
changelog_version=$(zcat "$root/usr/share/doc/plugboard/changelog.gz" | sed -n '1s/^plugboard (\([^)]*\)).*/\1/p')
[ "$changelog_version" = "$version" ] || fail "changelog version '$changelog_version' is not the package's '$version'"
metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
if [ -f "$metainfo" ]; then
  release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | sed -n 1p)
  [ "$release" = "$version" ] || fail "the metadata's newest release '$release' is not the package's '$version'"
  # Software centres find a package by the programs it provides.
  for program in "${programs[@]}" "${agents[@]}"; do
    grep -qF "<binary>$program</binary>" "$metainfo" || fail "the metadata does not name $program among what it provides"
  done
fi

# Control fields.
description=$(dpkg-deb -f "$deb" Description)
summary=${description%%$'\n'*}
[ -n "$summary" ] || fail "no one-line summary"
case "${summary,,}" in plugboard*) fail "the summary starts with the package name: $summary" ;; esac
[ "$(wc -l <<<"$description")" -gt 2 ] || fail "no extended description"
for field in Section Maintainer Depends; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "no $field field"
done
# Computed from the binaries, not just the names written by hand.
[[ $(dpkg-deb -f "$deb" Depends) == *libqt6widgets6* ]] || fail "Depends lacks the libraries found by dpkg-shlibdeps"
# Qt's platform plugins, which no library dependency names: X11's needed, Wayland's recommended.
[[ ", $(dpkg-deb -f "$deb" Depends)," == *", qt6-qpa-plugins,"* ]] || fail "Depends lacks qt6-qpa-plugins (Qt's X11 platform plugin)"
[[ ", $(dpkg-deb -f "$deb" Recommends)," == *", qt6-wayland,"* ]] || fail "Recommends lacks qt6-wayland (Qt's Wayland platform plugin)"

desktop=$root/usr/share/applications/$app_id.desktop
if [ -f "$desktop" ]; then
  out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate failed"
  [ -z "$out" ] || fail "desktop-file-validate: $out"
  grep -qx "Exec=plugboard" "$desktop" || fail "the desktop entry does not start plugboard"
  grep -qx "Icon=$app_id" "$desktop" || fail "the desktop entry's icon is not $app_id"
  # The window's class is plugboard, unlike the entry's file name: docks pair them by this.
  grep -qx "StartupWMClass=plugboard" "$desktop" || fail "the desktop entry lacks StartupWMClass=plugboard"
fi

# Errors and warnings fail, but one: the project has no home page yet (CMake's
# PLUGBOARD_HOMEPAGE is empty), and AppStream 1.0 warns url-homepage-missing
# for that. Once a home page is set, that warning fails too.
accepted_appstream=
if [ -f "$metainfo" ] && ! grep -q '<url type="homepage">' "$metainfo"; then
  accepted_appstream='^[[:space:]]*W: .*: url-homepage-missing\b'
fi
appstream() {
  local out status=0 problems
  out=$(appstreamcli "$@" 2>&1) || status=$?
  printf '%s\n' "$out"
  ((status != 0)) || return 0
  [ -n "$accepted_appstream" ] || return 1
  # Failed for the accepted warning alone?
  # validate-tree indents its lines under the file's name.
  grep -qE '^[[:space:]]*[EW]: ' <<<"$out" || return 1
  problems=$(grep -E '^[[:space:]]*[EW]: ' <<<"$out" | grep -vE "$accepted_appstream" || true)
  [ -z "$problems" ] && echo "(accepted: no home page yet)"
}
if [ -f "$metainfo" ]; then
  appstream validate --no-net --no-color "$metainfo" || fail "appstreamcli validate"
  # The metadata's launchable, icon and desktop entry as installed together.
  appstream validate-tree --no-net --no-color "$root" || fail "appstreamcli validate-tree"
fi

# Errors fail; warnings and notes are shown.
lintian_status=0
report=$(lintian --fail-on error --display-info "$deb" 2>&1) || lintian_status=$?
grep -v '^running with root privileges' <<<"$report" || true
((lintian_status == 0)) || fail "lintian reports errors (exit $lintian_status)"

if ((failures)); then
  echo "check-package: $failures failure(s) in $deb"
  exit 1
fi
echo "check-package: $deb is complete and clean"
