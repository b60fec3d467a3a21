#!/usr/bin/env bash
# Installs what is missing, builds the panel, starts the simulated switch on
# 127.0.0.1:1234 and opens the panel against it. Without a display it plays a
# short session in a virtual one (Xvfb + xdotool), saves a screenshot under
# build/ and succeeds only if the switch saw the login and both outlet commands.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target plugboard plugboard-switchsim

panel=build/release/app/plugboard
switchsim=build/release/tools/switchsim/plugboard-switchsim
address=127.0.0.1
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

"$switchsim" --listen "$address:1234" --user "$user" --password-file "$secret_dir/password" >"$log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  grep -q "listening on" "$log" && break
  if ! kill -0 "${pids[0]}" 2>/dev/null; then
    echo "The simulated switch could not start:" >&2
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

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$panel" || true
  echo "The panel closed; stopping the simulated switch."
  exit 0
fi

echo "No display: playing a short session in a virtual one."
display_number=99
while [ -e "/tmp/.X11-unix/X$display_number" ] || [ -e "/tmp/.X$display_number-lock" ]; do
  display_number=$((display_number + 1))
done
Xvfb ":$display_number" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=":$display_number"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

QT_QPA_PLATFORM=xcb "$panel" &
panel_pid=$!
pids+=("$panel_pid")
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Demo$' | head -n 1)
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
sleep 0.5
# The caret starts in the address field; Tab walks the fields, the Login
# button and then the outlet buttons in order.
xdotool type --delay 20 "$address"
xdotool key Tab
xdotool type --delay 20 "$user"
xdotool key Tab
xdotool type --delay 20 "$password"
xdotool key Tab space
sleep 1
xdotool key Tab space
sleep 0.5
xdotool key Tab space
sleep 1
screenshot=build/demo-screenshot.png
import -window "$window" "$screenshot"
kill -TERM "$panel_pid"
status=0
wait "$panel_pid" || status=$?

echo
echo "The simulated switch's log:"
cat "$log"
echo
echo "Screenshot of the panel: $screenshot (the panel exited with $status)"

if grep -q "command: login $user \*\*\*" "$log" && grep -q "login accepted for $user" "$log" &&
  grep -q "command: port 1 1" "$log" && grep -q "command: port 1 0" "$log"; then
  echo "The switch saw the login and both outlet commands."
  exit 0
fi
echo "The switch did not see the whole session." >&2
exit 1
