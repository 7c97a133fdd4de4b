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
# shellcheck source=tools/gui_session.sh
. "$ROOT/tools/gui_session.sh"
cleanup() {
  stop_gui_session
  rm -rf "$TMP"
}
trap cleanup EXIT
start_gui_session "$DISPLAY_NUM"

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
