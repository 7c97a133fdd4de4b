#!/usr/bin/env bash
# The demo script, run to its end and interrupted while the simulated radio
# serves, leaves no process of its own behind: each run gets a session of its
# own, and once the script has ended that session must be empty.
#   tests/scripts/leaves_nothing_behind.sh BUILD_DIR
set -euo pipefail
BUILD=${1:?usage: leaves_nothing_behind.sh BUILD_DIR}
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
fail=0

left_in_session() { # session id
  ps -eo sid=,pid=,args= | awk -v s="$1" '$1 == s {$1 = ""; print}'
}

check() { # name session
  sleep 0.5
  local left
  left=$(left_in_session "$2")
  if [ -n "$left" ]; then
    echo "FAIL $1 left behind:"
    echo "$left"
    fail=1
  else
    echo "ok   $1 left nothing behind"
  fi
}

# To its end.
setsid "$ROOT/tools/demo.sh" "$BUILD" --headless >"$OUT/full.log" 2>&1 &
pid=$!
wait "$pid" || { echo "FAIL the demo failed:"; cat "$OUT/full.log"; fail=1; }
check "a whole demo run" "$pid"

# Interrupted (Ctrl-C reaches the script) once the radio serves.
setsid "$ROOT/tools/demo.sh" "$BUILD" --headless >"$OUT/int.log" 2>&1 &
pid=$!
for _ in $(seq 200); do
  grep -q "^radiosim: simulated UHF radio" "$OUT/int.log" && break
  sleep 0.05
done
kill -INT "$pid"
wait "$pid" || true
check "an interrupted demo run" "$pid"

exit $fail
