#!/bin/bash
# Reads ORVCOM's status bar over AT-SPI, as a screen reader would, under its
# own Xvfb and D-Bus session (accessibility bus included).
#   tools/atspi_orvcom_status.sh [build dir] [display]
# Needs Xvfb, dbus-x11, at-spi2-core and python3-pyatspi. Saves a screenshot
# of the window after the last step as out/atspi/orvcom-status.png.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
DISPLAY_NUM=${2:-:121}
OUT=$ROOT/out/atspi
mkdir -p "$OUT"
TMP=$(mktemp -d)
chmod 700 "$TMP"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  if [ -n "${DBUS_SESSION_BUS_PID:-}" ]; then kill "$DBUS_SESSION_BUS_PID" 2>/dev/null || true; fi
  rm -rf "$TMP"
}
trap cleanup EXIT

Xvfb "$DISPLAY_NUM" -screen 0 1280x1024x24 -nolisten tcp >"$TMP/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$DISPLAY_NUM
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# A private runtime directory keeps the accessibility bus apart from others.
export XDG_RUNTIME_DIR=$TMP/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
eval "$(dbus-launch --sh-syntax)"
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$TMP/atspi.log" 2>&1 &
pids+=($!)
sleep 1

export SERIALCOMM_DIR=$TMP/map
mkdir -m 700 "$SERIALCOMM_DIR"
# The other COM numbers ORVCOM might try are taken by links to nothing.
for n in 2 3 4 5 6 7 8; do ln -s /nonexistent "$SERIALCOMM_DIR/COM$n"; done
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
"$BUILD/orvcom/ORVCOM" >"$TMP/orvcom.log" 2>&1 &
pids+=($!)

status=0
/usr/bin/python3 "$ROOT/tools/atspi_orvcom_status.py" || status=$?
import -window root "$OUT/orvcom-status.png" 2>/dev/null || true
exit $status
