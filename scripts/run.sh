#!/usr/bin/env bash
# Installs what is missing, builds the tree and starts the app. With no display it starts the app
# under Xvfb (a virtual screen nobody sees; set DISPLAY to use a real one). As root the web view's
# sandbox cannot run, so it is switched off there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/deps.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
app=$root/build/tolvane-desktop

if [[ $(id -u) -eq 0 ]]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  fifo=$(mktemp -u /tmp/tolvane-run-xvfb.XXXXXX)
  mkfifo "$fifo"
  Xvfb -displayfd 5 -screen 0 1280x960x24 -nolisten tcp 5>"$fifo" &
  xvfb_pid=$!
  read -r number <"$fifo"
  rm -f "$fifo"
  trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
  export DISPLAY=":$number"
  echo "no display: running under Xvfb on $DISPLAY"
  "$app" && status=0 || status=$?
  exit "$status"
fi
exec "$app"
