#!/usr/bin/env bash
# ./run as a user meets it: the command list, an unknown command, and a
# program's file arguments taken from the caller's directory, with the build's
# output kept off the program's standard output.
#   tests/scripts/run_command_line.sh BUILD_DIR BUILD_TYPE
# The programs in BUILD_DIR are up to date (ctest runs after the build), so
# ./run's own build step finds nothing to do.
set -euo pipefail
BUILD=$(cd "${1:?usage: run_command_line.sh BUILD_DIR BUILD_TYPE}" && pwd)
export BUILD_DIR=$BUILD BUILD_TYPE=${2:?usage: run_command_line.sh BUILD_DIR BUILD_TYPE}
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
RUN=$ROOT/run
WORK=$(mktemp -d)
# radioctl write keeps a backup of each radio: here, never in the real home.
export XDG_STATE_HOME=$WORK/state
SIM_PID=
cleanup() {
  if [ -n "$SIM_PID" ]; then
    kill -TERM "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
fail=0
ok() { echo "ok   $1"; }
bad() {
  echo "FAIL $1"
  fail=1
}

# The command list: on standard output, one line per command, for ./run alone
# and for each way of asking.
"$RUN" >"$WORK/bare.out" 2>"$WORK/bare.err" && rc=0 || rc=$?
[ "$rc" = 0 ] && [ ! -s "$WORK/bare.err" ] && ok "./run alone exits 0 quietly" ||
  bad "./run alone: exit $rc, stderr: $(cat "$WORK/bare.err")"
for ask in --help -h help; do
  "$RUN" "$ask" >"$WORK/help.out" 2>&1 || bad "./run $ask: exit $?"
  cmp -s "$WORK/bare.out" "$WORK/help.out" && ok "./run $ask prints what ./run alone prints" ||
    bad "./run $ask differs from ./run alone"
done
for c in demo radiocfg orvcom radioctl radiosim test check fuzz bench package format format-check help; do
  grep -Eq "^  $c( |\$)" "$WORK/bare.out" && ok "the list names $c" ||
    bad "the list has no line for $c:$(printf '\n'; cat "$WORK/bare.out")"
done

# An unknown command: the list on standard error, nothing on standard output, exit 2.
"$RUN" no-such-command >"$WORK/unknown.out" 2>"$WORK/unknown.err" && rc=0 || rc=$?
[ "$rc" = 2 ] && ok "an unknown command exits 2" || bad "an unknown command exits $rc"
[ ! -s "$WORK/unknown.out" ] && ok "an unknown command prints nothing on standard output" ||
  bad "an unknown command printed on standard output: $(cat "$WORK/unknown.out")"
grep -q 'no-such-command' "$WORK/unknown.err" && grep -Eq '^  radioctl ' "$WORK/unknown.err" &&
  ok "an unknown command is named, with the list, on standard error" ||
  bad "standard error after an unknown command: $(cat "$WORK/unknown.err")"

# A simulated transceiver (its read takes a fraction of a second) on a pty
# in a private map directory.
export SERIALCOMM_DIR=$WORK/map
mkdir -m 0700 "$SERIALCOMM_DIR"
"$BUILD/radiosim/radiosim" orv --port COM1 >"$WORK/radiosim.log" 2>&1 &
SIM_PID=$!
for _ in $(seq 100); do
  [ -e "$SERIALCOMM_DIR/COM1" ] && break
  sleep 0.05
done
[ -e "$SERIALCOMM_DIR/COM1" ] || {
  echo "FAIL radiosim did not register COM1: $(cat "$WORK/radiosim.log")"
  exit 1
}

# Read into a relative path from another directory, then write that file back.
mkdir "$WORK/caller"
cd "$WORK/caller"
name=run-test-$$.yaml
"$RUN" radioctl orv read --port COM1 -o "$name" >"$WORK/read.out" 2>"$WORK/read.err" &&
  rc=0 || rc=$?
[ "$rc" = 0 ] && ok "radioctl read through ./run exits 0" ||
  bad "radioctl read through ./run exits $rc: $(cat "$WORK/read.out" "$WORK/read.err")"
[ -s "$WORK/caller/$name" ] && ok "-o $name lands in the caller's directory" ||
  bad "no $name in the caller's directory"
[ ! -e "$ROOT/$name" ] && ok "nothing lands in the source tree" || {
  bad "$name landed in the source tree"
  rm -f "$ROOT/$name"
}
grep -q 'Built target radioctl' "$WORK/read.err" && ok "the build's output is on standard error" ||
  bad "no build output on standard error: $(cat "$WORK/read.err")"
grep -q 'Built target\|Building\|Linking' "$WORK/read.out" &&
  bad "build output on radioctl's standard output: $(cat "$WORK/read.out")" ||
  ok "radioctl's standard output has no build output"

"$RUN" radioctl orv write --port COM1 "$name" >"$WORK/write.out" 2>"$WORK/write.err" &&
  rc=0 || rc=$?
[ "$rc" = 0 ] && grep -q 'written and verified' "$WORK/write.out" &&
  ok "radioctl write takes $name from the caller's directory" ||
  bad "radioctl write $name exits $rc: $(cat "$WORK/write.out" "$WORK/write.err")"
compgen -G "$XDG_STATE_HOME/radioctl/backups/COM1-*.yaml" >/dev/null &&
  ok "the write's backup lands under XDG_STATE_HOME" ||
  bad "no backup under $XDG_STATE_HOME: $(cat "$WORK/write.err")"

exit $fail
