#!/bin/bash
# A new user's session with radiocfg against `radiosim uhf` (address 1234567,
# levels 12345) under its own Xvfb, driven over AT-SPI and xdotool by
# tools/try_radiocfg_session.py. Screenshots land in out/session/.
#   tools/try_radiocfg_session.sh [build dir] [display]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
DISPLAY_NUM=${2:-:123}
export SHOTS=$ROOT/out/session
mkdir -p "$SHOTS"
TMP=$(mktemp -d)
chmod 700 "$TMP"
pids=()
SIM_PID_FILE=$TMP/sim.pid
# shellcheck source=tools/gui_session.sh
. "$ROOT/tools/gui_session.sh"
cleanup() {
  if [ -f "$SIM_PID_FILE" ]; then kill "$(cat "$SIM_PID_FILE")" 2>/dev/null || true; fi
  stop_gui_session
  rm -rf "$TMP"
}
trap cleanup EXIT
start_gui_session "$DISPLAY_NUM"

export SERIALCOMM_DIR=$TMP/map
mkdir -m 700 "$SERIALCOMM_DIR"
export RADIOSIM_LOG=$TMP/radiosim.log
start_sim() {
  "$BUILD/radiosim/radiosim" uhf --port COM1 --address 1234567 --level 12345 --log "$@" \
    >>"$RADIOSIM_LOG" 2>&1 &
  echo $! >"$SIM_PID_FILE"
  for _ in $(seq 50); do [ -e "$SERIALCOMM_DIR/COM1" ] && break; sleep 0.1; done
}
start_sim
export -f start_sim
export BUILD SIM_PID_FILE
export RESTART_SIM='kill $(cat "$SIM_PID_FILE"); sleep 0.5; start_sim --baud 2400; sleep 0.5'

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
"$BUILD/radiocfg/radiocfg" >"$TMP/radiocfg.log" 2>&1 &
pids+=($!)

status=0
/usr/bin/python3 "$ROOT/tools/try_radiocfg_session.py" || status=$?
cp "$RADIOSIM_LOG" "$SHOTS/radiosim.log"
exit $status
