#!/usr/bin/env bash
# A script that starts processes leaves none of them behind, run to its end
# and interrupted: each run gets a session of its own, and once the script
# has ended that session must be empty and its temporary files gone.
#   tests/scripts/leaves_nothing_behind.sh BUILD_DIR demo|bench
# demo: tools/demo.sh, headless. bench: tools/bench.sh's idle section with
# stand-ins for the programs and helpers it measures (the real simulator, a
# private Xvfb on :180..:189), so that no Release build is needed.
set -euo pipefail
BUILD=$(cd "${1:?usage: leaves_nothing_behind.sh BUILD_DIR demo|bench}" && pwd)
SUBJECT=${2:?usage: leaves_nothing_behind.sh BUILD_DIR demo|bench}
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
fail=0

# A zombie is already ended; it waits for init, which takes it in its own time.
left_in_session() { # session id
  ps -eo sid=,stat=,pid=,args= | awk -v s="$1" '$1 == s && $2 !~ /^Z/ {$1 = ""; print}'
}

check() { # name session
  sleep 0.5
  local left
  left=$(left_in_session "$2")
  if [ -n "$left" ]; then
    echo "FAIL $1 left behind:"
    echo "$left"
    fail=1
    # Not for the next test to find.
    awk '{print $2}' <<<"$left" | xargs -r kill 2>/dev/null || true
  else
    echo "ok   $1 left nothing behind"
  fi
  # The script's temporary files (map directories with their COM links, the
  # runtime folder) live under TMPDIR.
  left=$(find "$OUT/tmp" -mindepth 1 2>/dev/null || true)
  if [ -n "$left" ]; then
    echo "FAIL $1 left files behind:"
    echo "$left"
    fail=1
  fi
}

wait_for() { # pattern log (a glob: the file may not be there yet)
  local f
  for _ in $(seq 200); do
    for f in $2; do grep -qs "$1" "$f" && return 0; done
    sleep 0.05
  done
  echo "FAIL no \"$1\" in $2"
  fail=1
}

# Stand-ins for the measured programs and the bench helpers: a program holds
# its port open (the bench waits for that) and sleeps until it is ended.
stand_ins() { # build tree to fill
  local b=$1
  mkdir -p "$b/radiosim" "$b/radiocfg" "$b/orvcom" "$b/bench" "$b/path"
  ln -s "$BUILD/radiosim/radiosim" "$b/radiosim/radiosim"
  cat >"$b/holder" <<'STUB'
#!/usr/bin/env bash
case ${0##*/} in
  radiocfg | ORVCOM) exec 3<>"$(readlink "$SERIALCOMM_DIR/COM1")" ;;
  cutecom) exec 3<"$(sed -n 's/^1\\Device=//p' "$HOME/.config/CuteCom/CuteCom5.conf")" ;;
  bench_feed) echo "ready /dev/null" ;;
  bench_x) [ "$1" = window ] && { echo 1; exit 0; } ;;
  bench_pos_radiocfg) echo "Button1 1 1"; exit 0 ;;
  bench_pos_orvcom) printf '%s 1 1\n' BitBtn1 Speed_O Serial_Button1; exit 0 ;;
esac
exec sleep 600
STUB
  chmod +x "$b/holder"
  ln -s ../holder "$b/radiocfg/radiocfg"
  ln -s ../holder "$b/orvcom/ORVCOM"
  ln -s ../holder "$b/path/cutecom"
  for h in bench_x bench_bare bench_feed bench_pos_radiocfg bench_pos_orvcom; do
    ln -s ../holder "$b/bench/$h"
  done
}

# A background job of a script starts with SIGINT ignored, and a shell cannot
# trap a signal that was ignored when it started: the script under test gets
# SIGINT back at its default, as it has when started from a terminal.
run() { # log args...: the subject in a session of its own; sets pid
  local log=$1
  shift
  mkdir -p "$OUT/tmp" "$OUT/runtime"
  chmod 0700 "$OUT/runtime"
  # Qt's runtime folder defaults to one under TMPDIR: not the script's.
  export XDG_RUNTIME_DIR=$OUT/runtime
  case $SUBJECT in
    demo) TMPDIR=$OUT/tmp env --default-signal=INT setsid "$ROOT/tools/demo.sh" "$BUILD" --headless "$@" >"$log" 2>&1 & ;;
    bench)
      PATH=$OUT/build/path:$PATH TMPDIR=$OUT/tmp BENCH_ONLY=idle BENCH_QUICK=1 \
        BENCH_OUT=$OUT/bench BENCH_DISPLAYS="$(seq 180 189)" \
        env --default-signal=INT setsid "$ROOT/tools/bench.sh" "$OUT/build" >"$log" 2>&1 &
      ;;
  esac
  pid=$!
}

case $SUBJECT in
  demo) ;;
  bench) stand_ins "$OUT/build" ;;
  *)
    echo "unknown script $SUBJECT" >&2
    exit 2
    ;;
esac

# To its end.
run "$OUT/full.log"
wait "$pid" || { echo "FAIL the $SUBJECT run failed:"; cat "$OUT/full.log"; fail=1; }
check "a whole $SUBJECT run" "$pid"

# Interrupted (Ctrl-C reaches the script) once a simulated radio serves.
run "$OUT/int.log"
case $SUBJECT in
  demo) wait_for "^radiosim: simulated UHF radio" "$OUT/int.log" ;;
  # Both simulators serve: the second registers COM1 in the ORVCOM map.
  bench) wait_for "radiosim orv: COM1" "$OUT"/tmp/*/sim-orv.log ;;
esac
kill -INT "$pid"
wait "$pid" || true
check "an interrupted $SUBJECT run" "$pid"

exit $fail
