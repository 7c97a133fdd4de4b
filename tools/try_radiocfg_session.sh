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
cleanup() {
  if [ -f "$SIM_PID_FILE" ]; then kill "$(cat "$SIM_PID_FILE")" 2>/dev/null || true; fi
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  if [ -n "${DBUS_SESSION_BUS_PID:-}" ]; then kill "$DBUS_SESSION_BUS_PID" 2>/dev/null || true; fi
  rm -rf "$TMP"
}
trap cleanup EXIT

Xvfb "$DISPLAY_NUM" -screen 0 1280x1024x24 -nolisten tcp >"$TMP/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$DISPLAY_NUM
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
export XDG_RUNTIME_DIR=$TMP/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
eval "$(dbus-launch --sh-syntax)"
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$TMP/atspi.log" 2>&1 &
pids+=($!)
sleep 1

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
