#!/usr/bin/env bash
# Installs what is missing, builds the tree and starts the app. With no display it starts the app
# under Xvfb (a virtual screen nobody sees; set DISPLAY to use a real one). As root the web view's
# sandbox cannot run, so it is switched off there.
#
# Usage: scripts/run.sh [--stand-in]
#   --stand-in   starts a stand-in cloud and device on this machine first (scripts/stand-in.mjs) and
#                points the app at them, with a profile of its own under build/stand-in/: sign in as
#                operator / secret, watch the room's cameras live, get a detection every 30 s.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

stand_in=false
for arg in "$@"; do
  case $arg in
    --stand-in) stand_in=true ;;
    *) echo "unknown argument: $arg (usage: scripts/run.sh [--stand-in])" >&2; exit 2 ;;
  esac
done

bash scripts/deps.sh
# The tree test.sh builds, with its settings, as it stands: only the app's targets are built (the
# test programs are neither rebuilt nor dropped), so neither command rebuilds what the other built.
bash scripts/build_release.sh tolvane-desktop
app=$root/build/tolvane-desktop

if [[ $(id -u) -eq 0 ]]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi

cleanup=()
trap 'for pid in "${cleanup[@]}"; do kill "$pid" 2>/dev/null || true; done' EXIT

if $stand_in; then
  profile=$root/build/stand-in
  mkdir -p "$profile/data" "$profile/config" "$profile/runtime"
  chmod 700 "$profile/runtime"
  fifo=$(mktemp -u /tmp/tolvane-stand-in.XXXXXX)
  mkfifo "$fifo"
  node scripts/stand-in.mjs >"$fifo" &
  cleanup+=("$!")
  read -r stand <"$fifo" || { rm -f "$fifo"; echo "the stand-in did not start" >&2; exit 1; }
  rm -f "$fifo"
  cloud_url=$(node -e 'console.log(JSON.parse(process.argv[1]).cloud_url)' "$stand")
  export TOLVANE_CLOUD_URL=$cloud_url
  # An unreachable STUN server keeps the cameras' candidates to this machine's own addresses.
  export TOLVANE_STUN_SERVER=stun:127.0.0.1:9
  export XDG_DATA_HOME=$profile/data XDG_CONFIG_HOME=$profile/config XDG_RUNTIME_DIR=$profile/runtime
  echo "stand-in cloud on $cloud_url: sign in as operator / secret"
fi

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  fifo=$(mktemp -u /tmp/tolvane-run-xvfb.XXXXXX)
  mkfifo "$fifo"
  Xvfb -displayfd 5 -screen 0 1280x960x24 -nolisten tcp 5>"$fifo" &
  cleanup+=("$!")
  read -r number <"$fifo"
  rm -f "$fifo"
  export DISPLAY=":$number"
  echo "no display: running under Xvfb on $DISPLAY"
fi
"$app" && status=0 || status=$?
exit "$status"
