#!/usr/bin/env bash
# Usage: scripts/demo.sh [--listen ADDRESS]
#
# Checks that port 1234 of ADDRESS (default 127.0.0.1, an IPv4 address of
# this machine: the panel always connects to port 1234) is free, installs what
# is missing, builds the panel, starts the simulated switch there and opens
# the panel against it. Without a display it plays a short session in a
# virtual one (Xvfb + xdotool), saves a screenshot under build/ and succeeds
# only if the switch saw the login and both outlet commands and the panel then
# ended cleanly. With a display, ends with the panel's exit code.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { sed -n '2,11s/^# \{0,1\}//p' "$0"; }
address=127.0.0.1
while (($#)); do
  case $1 in
    --listen) (($# >= 2)) || { echo "demo: --listen needs an address" >&2; exit 2; }; address=$2; shift 2 ;;
    --listen=*) address=${1#--listen=}; shift ;;
    -h | --help) usage; exit 0 ;;
    *) echo "demo: unknown argument '$1' (usage: scripts/demo.sh [--listen ADDRESS])" >&2; exit 2 ;;
  esac
done
given=$address
address=${address%:1234}
if ! [[ $address =~ ^[0-9]{1,3}(\.[0-9]{1,3}){3}$ ]]; then
  echo "demo: --listen takes an IPv4 address such as 127.0.0.2, not '$given': the panel takes IPv4 only," >&2
  echo "and always connects to port 1234." >&2
  exit 2
fi

# Before the build, which takes minutes: the simulated switch needs the
# address's port 1234 (perl-base is on every Debian).
if ! why=$(perl -MIO::Socket::INET -e '
    IO::Socket::INET->new(LocalAddr => $ARGV[0], LocalPort => 1234, Proto => "tcp", Listen => 1, ReuseAddr => 1)
      or do { print "$!"; exit 1 }' "$address"); then
  echo "demo: cannot use $address port 1234: $why." >&2
  echo "Another program (a simulated switch, an earlier demo?) may listen there, or the address is not one" >&2
  echo "of this machine's. Stop that program, or choose another address: scripts/demo.sh --listen 127.0.0.2" >&2
  exit 1
fi

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target plugboard plugboard-switchsim

panel=build/release/app/plugboard
switchsim=build/release/tools/switchsim/plugboard-switchsim
user=demo
password=$(tr -dc 'A-Za-z0-9' </dev/urandom | head -c 10 || true)
log=build/switchsim.log

secret_dir=$(mktemp -d)
chmod 700 "$secret_dir"
printf '%s\n' "$password" >"$secret_dir/password"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$secret_dir"
}
trap cleanup EXIT

# Waits until the switch's log holds ATEXT (fixed string), at most ASECONDS.
wait_for_log() {
  local text=$1 deadline=$((SECONDS + ${2:-30}))
  until grep -qF -- "$text" "$log"; do
    if ((SECONDS >= deadline)); then
      echo "The simulated switch's log did not show \"$text\" in time." >&2
      return 1
    fi
    sleep 0.1
  done
}

"$switchsim" --listen "$address:1234" --user "$user" --password-file "$secret_dir/password" >"$log" 2>&1 &
pids+=($!)
deadline=$((SECONDS + 30))
until grep -q "listening on" "$log"; do
  if ! kill -0 "${pids[0]}" 2>/dev/null || ((SECONDS >= deadline)); then
    echo "The simulated switch did not start listening on $address:1234:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done

cat <<TEXT

The simulated switch listens on $address port 1234. In the panel type:
  address:   $address
  user:      $user
  password:  $password
then press Login and try the ON and OFF buttons. The switch's log: $log

TEXT

# A desktop only when its display really answers (a stale DISPLAY does not).
desktop=false
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  desktop=true
elif [ -n "${WAYLAND_DISPLAY:-}" ] && [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/$WAYLAND_DISPLAY" ]; then
  desktop=true
fi
if $desktop; then
  status=0
  "$panel" || status=$?
  echo "The panel closed (exit code $status); stopping the simulated switch."
  exit "$status"
fi

echo "No display: playing a short session in a virtual one."
# Xvfb picks a free display itself and writes its number once it accepts clients.
display_file="$secret_dir/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
pids+=($!)
xvfb_pid=$!
deadline=$((SECONDS + 30))
until [ -s "$display_file" ] && grep -q '^[0-9][0-9]*$' "$display_file"; do
  if ! kill -0 "$xvfb_pid" 2>/dev/null || ((SECONDS >= deadline)); then
    echo "The virtual display (Xvfb) did not come up." >&2
    exit 1
  fi
  sleep 0.1
done
export DISPLAY=":$(head -n 1 "$display_file")"
if ! xdpyinfo >/dev/null 2>&1; then
  echo "The virtual display $DISPLAY does not answer." >&2
  exit 1
fi

QT_QPA_PLATFORM=xcb "$panel" &
panel_pid=$!
pids+=("$panel_pid")
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Demo$' | head -n 1 || true)
if [ -z "$window" ]; then
  echo "The panel's window did not appear." >&2
  exit 1
fi
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
# The password is typed from a file: it never appears on a command line.
printf '%s' "$password" >"$secret_dir/typed"

# The caret starts in the address field; Tab walks the fields, the Login
# button and then the outlet buttons in order. Each step waits for the switch
# to have seen it.
session_ok=true
{
  xdotool type --delay 20 "$address" && xdotool key Tab &&
    xdotool type --delay 20 "$user" && xdotool key Tab &&
    xdotool type --delay 20 --file "$secret_dir/typed" && xdotool key Tab space &&
    wait_for_log "command: login $user ***" && wait_for_log "login accepted for $user" &&
    xdotool key Tab space && wait_for_log "command: port 1 1" &&
    xdotool key Tab space && wait_for_log "command: port 1 0"
} || session_ok=false

screenshot=build/demo-screenshot.png
import -window "$window" "$screenshot" || echo "No screenshot could be taken." >&2
kill -TERM "$panel_pid" 2>/dev/null || true
status=0
wait "$panel_pid" || status=$?

echo
echo "The simulated switch's log:"
cat "$log"
echo
echo "Screenshot of the panel: $screenshot (the panel exited with $status)"

if ! $session_ok; then
  echo "The switch did not see the whole session." >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "The panel ended with exit code $status." >&2
  exit "$status"
fi
echo "The switch saw the login and both outlet commands."
