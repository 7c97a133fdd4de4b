#!/usr/bin/env bash
# The main job: radiocfg against the simulated UHF radio.
#   tools/demo.sh BUILD_DIR [--headless]
# Starts `radiosim uhf` on a pseudo-terminal registered as COM1 in a private
# port map directory, then radiocfg. Without a display (or with --headless)
# a scripted session drives the window offscreen instead, saves screenshots
# in out/demo/ and fails unless every field shows the radio's values.
set -euo pipefail
BUILD=${1:?usage: tools/demo.sh BUILD_DIR [--headless]}
shift
HEADLESS=
[ "${1:-}" = "--headless" ] && HEADLESS=1
[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && HEADLESS=1
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "$BUILD" && pwd)
OUT=$ROOT/out/demo
RADIO_BAUD=2400 # the search has something to find

mkdir -p "$OUT"
rm -f "$OUT"/*.png
MAP=$(mktemp -d)
export SERIALCOMM_DIR=$MAP
SIM_PID=
cleanup() {
  local p
  # Every background job, also one an interrupt caught before its pid was
  # kept in SIM_PID.
  for p in $SIM_PID $(jobs -p); do
    kill -TERM "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  rm -rf "$MAP"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"$BUILD/radiosim/radiosim" uhf --port COM1 --baud "$RADIO_BAUD" --log >"$OUT/radiosim.log" 2>&1 &
SIM_PID=$!
for _ in $(seq 100); do
  [ -e "$MAP/COM1" ] && break
  kill -0 "$SIM_PID" 2>/dev/null || { cat "$OUT/radiosim.log"; exit 1; }
  sleep 0.05
done
[ -e "$MAP/COM1" ] || { echo "radiosim did not register COM1" >&2; cat "$OUT/radiosim.log"; exit 1; }
echo "radiosim: simulated UHF radio on COM1 -> $(readlink "$MAP/COM1") at $RADIO_BAUD baud"

if [ -z "$HEADLESS" ]; then
  echo "radiocfg: open COM1, press 查找电台, then 读参数 / 读信道. Close the window to end."
  "$BUILD/radiocfg/radiocfg"
  exit 0
fi

echo "No display: running the scripted session offscreen."
set +e
QT_QPA_PLATFORM=offscreen "$BUILD/demo/radiocfg_demo" --out "$OUT" --port COM1 --baud "$RADIO_BAUD"
STATUS=$?
set -e
echo
echo "radiosim's view of the session ($OUT/radiosim.log):"
sed 's/^/  /' "$OUT/radiosim.log"
exit $STATUS
