#!/usr/bin/env bash
# Benchmarks of radiocfg and ORVCOM against anchors measured in the same run:
#   tools/bench.sh BUILD_DIR        (a Release build with -DBENCH=ON)
# Runs everything under its own Xvfb, prints a table and keeps it, with the
# raw figures, in out/bench/. Set BENCH_QUICK=1 for fewer repetitions, and
# BENCH_ONLY to a comma-separated list of sections (startup, idle, terminal,
# read, netread, engine) to run only those; their table goes to table-<sections>.md.
# BENCH_OUT: another folder for the table and the raw figures.
set -euo pipefail
BUILD=$(cd "${1:?usage: tools/bench.sh BUILD_DIR}" && pwd)
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${BENCH_OUT:-$ROOT/out/bench}
BX=$BUILD/bench
RUNS=10
IDLE_SECS=20
PACED_SECS=20
FULL_BYTES=2000000
if [ -n "${BENCH_QUICK:-}" ]; then
  RUNS=3 IDLE_SECS=5 PACED_SECS=5 FULL_BYTES=500000
fi
ONLY=${BENCH_ONLY:-}
want() { [ -z "$ONLY" ] || [[ ",$ONLY," == *",$1,"* ]]; }
SUFFIX=
[ -n "$ONLY" ] && SUFFIX=-${ONLY//,/-}
mkdir -p "$OUT"
RAW=$OUT/raw$SUFFIX.txt
: >"$RAW"

TMP=$(mktemp -d)
PIDS=()
cleanup() {
  local p all
  # The background jobs too: an interrupt can come between starting a
  # program and putting its pid in PIDS.
  all=("${PIDS[@]}" $(jobs -p))
  for p in "${all[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${all[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$TMP"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

log() { echo "bench: $*" >&2; }
raw() { echo "$*" >>"$RAW"; }
# key=value from a line of output
field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$2" | head -n 1; }
median() { sort -g | awk '{v[NR]=$1} END {if (NR == 0) print "nan"; else if (NR % 2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }
calc() { awk "BEGIN {printf \"%.${2:-2}f\", $1}"; }
# CPU time of a process and all its threads, in ns.
cpu_ns() {
  local s=0 a f
  for f in /proc/"$1"/task/*/schedstat; do
    read -r a _ <"$f" || continue
    s=$((s + a))
  done
  echo "$s"
}
# Per-thread CPU times of a process ("tid ns" lines); the CPU between two
# snapshots counts every thread alive at the second one, so that a thread that
# ends in between (a pool thread expiring) does not take its past time along.
cpu_snap() {
  local f a
  for f in /proc/"$1"/task/*/schedstat; do
    read -r a _ <"$f" 2>/dev/null || continue
    f=${f%/schedstat}
    echo "${f##*/} $a"
  done
}
cpu_delta() { # snapshot0 snapshot1 -> ns
  awk 'NR == FNR {v[$1] = $2; next} {s += $2 - ($1 in v ? v[$1] : 0)} END {printf "%d", s}' \
    <(echo "$1") <(echo "$2")
}
# Waits until process $1 holds the device $2 open.
holds() {
  local f
  for _ in $(seq 100); do
    for f in /proc/"$1"/fd/*; do
      [ "$(readlink "$f" 2>/dev/null)" = "$2" ] && return 0
    done
    sleep 0.05
  done
  return 1
}

window_of() { "$BX/bench_x" window --pid "$1" --title "${2:-}" --seconds 10; }
click() { # window x y; a miss is reported and shows later as a port that did not open
  [ -n "$1" ] && [ -n "$2" ] && xdotool mousemove --window "$1" "$2" "$3" click 1 >/dev/null 2>&1 ||
    log "no window to click at ${2:-?},${3:-?}"
}

# ---- display -----------------------------------------------------------------
# BENCH_DISPLAYS: the display numbers to choose from (default 90 to 120).
DISP=
for n in ${BENCH_DISPLAYS:-$(seq 90 120)}; do
  [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { DISP=:$n; break; }
done
[ -n "$DISP" ] || { log "no free display number"; exit 1; }
Xvfb "$DISP" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
PIDS+=("$!")
export DISPLAY=$DISP QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
export XDG_RUNTIME_DIR=$TMP/runtime
mkdir -p "$XDG_RUNTIME_DIR"
chmod 0700 "$XDG_RUNTIME_DIR"

# cutecom keeps its settings under $HOME; it gets a private one with the pty.
HAVE_CUTECOM=
command -v cutecom >/dev/null && HAVE_CUTECOM=1
cutecom_home() { # device
  local h=$TMP/cutecom-home
  mkdir -p "$h/.config/CuteCom"
  cat >"$h/.config/CuteCom/CuteCom5.conf" <<EOF
[sessions]
1\\BaudRate=115200
1\\DataBits=8
1\\Device=$1
1\\FlowControl=0
1\\OpenMode=3
1\\Parity=0
1\\StopBits=1
1\\autoReconnect=false
1\\name=Default
1\\showCtrlCharacters=false
1\\showTimestamp=false
size=1
EOF
  echo "$h"
}
SHIM=$BX/libbench_pty_modem_shim.so

# ---- start-up and memory -------------------------------------------------------
if want startup; then
log "start-up and memory, $RUNS runs each"
declare -A START RSS PSS
PROGS=(bare bare-cjk radiocfg ORVCOM)
[ -n "$HAVE_CUTECOM" ] && PROGS+=(cutecom)
CCHOME=$(cutecom_home /dev/null)
for _ in $(seq "$RUNS"); do
  for p in "${PROGS[@]}"; do
    case $p in
      bare) cmd=("$BX/bench_bare") ;;
      bare-cjk) cmd=("$BX/bench_bare" --cjk) ;;
      radiocfg) cmd=("$BUILD/radiocfg/radiocfg") ;;
      ORVCOM) cmd=("$BUILD/orvcom/ORVCOM") ;;
      cutecom) cmd=(env HOME="$CCHOME" cutecom) ;;
    esac
    MAP=$TMP/map-start
    mkdir -p "$MAP"
    line=$(SERIALCOMM_DIR=$MAP "$BX/bench_x" start --rss-after 2000 -- "${cmd[@]}" 2>/dev/null)
    raw "start $p $line"
    START[$p]+="$(field startup_ms "$line") "
    RSS[$p]+="$(field rss_kb "$line") "
    PSS[$p]+="$(field pss_kb "$line") "
  done
done
declare -A START_MED RSS_MED PSS_MED
for p in "${PROGS[@]}"; do
  START_MED[$p]=$(tr ' ' '\n' <<<"${START[$p]}" | grep . | median)
  RSS_MED[$p]=$(tr ' ' '\n' <<<"${RSS[$p]}" | grep . | median)
  PSS_MED[$p]=$(tr ' ' '\n' <<<"${PSS[$p]}" | grep . | median)
done

fi

# ---- idle CPU with a port open ------------------------------------------------------
if want idle; then
# Each program gets its own port map with a silent simulated radio on COM1,
# is made to open it by clicks, and then all are measured over the same period.
log "idle CPU with the port open, ${IDLE_SECS} s"
# Not in a subshell: the simulator's pid must reach PIDS for the cleanup.
start_sim() { # kind map; sets DEV
  mkdir -p "$2"
  SERIALCOMM_DIR=$2 "$BUILD/radiosim/radiosim" "$1" --port COM1 >"$TMP/sim-$1.log" 2>&1 &
  PIDS+=("$!")
  for _ in $(seq 100); do [ -e "$2/COM1" ] && break; sleep 0.05; done
  DEV=$(readlink "$2/COM1")
}

declare -A IDLE_PID
start_sim uhf "$TMP/map-rc"
read -r _ X Y < <(SERIALCOMM_DIR=$TMP/map-rc "$BX/bench_pos_radiocfg" 2>/dev/null) || true
SERIALCOMM_DIR=$TMP/map-rc "$BUILD/radiocfg/radiocfg" >/dev/null 2>&1 &
RC_PID=$!
PIDS+=("$RC_PID")
click "$(window_of $RC_PID)" "$X" "$Y"
holds $RC_PID "$DEV" && IDLE_PID[radiocfg]=$RC_PID || log "radiocfg did not open the port"

start_sim orv "$TMP/map-orv"
POS=$(SERIALCOMM_DIR=$TMP/map-orv "$BX/bench_pos_orvcom" 2>/dev/null)
pos() { awk -v n="$1" '$1 == n {print $2, $3}' <<<"$POS"; }
SERIALCOMM_DIR=$TMP/map-orv "$BUILD/orvcom/ORVCOM" >/dev/null 2>&1 &
ORV_PID=$!
PIDS+=("$ORV_PID")
ORV_T0=$(date +%s.%N)
# shellcheck disable=SC2046
click "$(window_of $ORV_PID WELCOM)" $(pos BitBtn1)
# shellcheck disable=SC2046
click "$(window_of $ORV_PID 数传)" $(pos Speed_O)
# shellcheck disable=SC2046
click "$(window_of $ORV_PID 串口)" $(pos Serial_Button1)
holds $ORV_PID "$DEV" && IDLE_PID[ORVCOM]=$ORV_PID || log "ORVCOM did not open the port"

if [ -n "$HAVE_CUTECOM" ]; then
  SERIALCOMM_DIR=$TMP/map-cc "$BX/bench_feed" --com 1 --bytes 1 >"$TMP/feed-idle.out" 2>&1 &
  FEED_IDLE=$!
  PIDS+=("$FEED_IDLE")
  for _ in $(seq 100); do grep -q ready "$TMP/feed-idle.out" && break; sleep 0.05; done
  DEV=$(awk '/ready/ {print $2}' "$TMP/feed-idle.out")
  H=$(cutecom_home "$DEV")
  HOME=$H LD_PRELOAD=$SHIM cutecom >/dev/null 2>&1 &
  CC_PID=$!
  PIDS+=("$CC_PID")
  click "$(window_of $CC_PID)" 50 43
  holds $CC_PID "$DEV" && IDLE_PID[cutecom]=$CC_PID || log "cutecom did not open the port"
fi
"$BX/bench_bare" >/dev/null 2>&1 &
BARE_PID=$!
PIDS+=("$BARE_PID")
window_of $BARE_PID >/dev/null || true
IDLE_PID[bare]=$BARE_PID

# ORVCOM's service-mode window (Timer1) closes 8 s after start: measure after it.
while [ "$(calc "$(date +%s.%N) - $ORV_T0 < 9" 0)" = 1 ]; do sleep 0.2; done
sleep 1
declare -A C0 IDLE_PCT
for p in "${!IDLE_PID[@]}"; do C0[$p]=$(cpu_snap "${IDLE_PID[$p]}"); done
sleep "$IDLE_SECS"
for p in "${!IDLE_PID[@]}"; do
  d=$(cpu_delta "${C0[$p]}" "$(cpu_snap "${IDLE_PID[$p]}")")
  IDLE_PCT[$p]=$(calc "$d / ($IDLE_SECS * 1e9) * 100" 3)
  raw "idle $p cpu_ns=$d secs=$IDLE_SECS pct=${IDLE_PCT[$p]}"
done
for p in "${!IDLE_PID[@]}"; do kill "${IDLE_PID[$p]}" 2>/dev/null || true; done
kill "${PIDS[@]:1}" 2>/dev/null || true
sleep 0.5

fi

# ---- terminal receive -------------------------------------------------------------
if want terminal; then
log "terminal receive: $FULL_BYTES bytes at full pty speed, ${PACED_SECS} s at 115200 baud"
declare -A RX
orvterm() { # name feeder-args...
  local name=$1 line
  shift
  line=$(SERIALCOMM_DIR=$TMP/map-term "$BX/bench_orvterm" --feed "$BX/bench_feed" "$@" 2>/dev/null) || true
  raw "rx ORVCOM-$name $line"
  RX[ORVCOM-$name]=$line
}
mkdir -p "$TMP/map-term"
orvterm full --bytes "$FULL_BYTES"
orvterm paced --seconds "$PACED_SECS" --baud 115200

# cutecom on the same data; its CPU counts until it has been quiet for 1 s
# (at most 60 s after the feeder is done).
cutecom_rx() { # name feeder-args...
  local name=$1 dev h pid feed c0 c1 prev now quiet ping t0 t1 sent
  shift
  SERIALCOMM_DIR=$TMP/map-term "$BX/bench_feed" --com 2 "$@" >"$TMP/feed-$name.out" 2>&1 &
  feed=$!
  PIDS+=("$feed")
  for _ in $(seq 100); do grep -q ready "$TMP/feed-$name.out" && break; sleep 0.05; done
  dev=$(awk '/ready/ {print $2}' "$TMP/feed-$name.out")
  h=$(cutecom_home "$dev")
  HOME=$h LD_PRELOAD=$SHIM cutecom >/dev/null 2>&1 &
  pid=$!
  PIDS+=("$pid")
  click "$(window_of $pid)" 50 43
  if ! holds $pid "$dev"; then
    log "cutecom did not open the pty"
    kill $pid $feed 2>/dev/null || true
    return
  fi
  sleep 1
  "$BX/bench_x" ping --pid $pid --interval 100 --seconds 600 >"$TMP/ping-$name.out" 2>/dev/null &
  ping=$!
  PIDS+=("$ping")
  c0=$(cpu_snap $pid)
  t0=$(date +%s.%N)
  kill -USR1 $feed
  for _ in $(seq 1200); do grep -q "^done" "$TMP/feed-$name.out" && break; sleep 0.1; done
  prev=$(cpu_ns $pid)
  quiet=0
  for _ in $(seq 120); do
    sleep 0.5
    now=$(cpu_ns $pid)
    if [ $((now - prev)) -lt 5000000 ]; then quiet=$((quiet + 1)); else quiet=0; fi
    prev=$now
    [ $quiet -ge 2 ] && break
  done
  c1=$(cpu_delta "$c0" "$(cpu_snap $pid)")
  t1=$(date +%s.%N)
  kill -INT $ping 2>/dev/null || true
  wait $ping 2>/dev/null || true
  sent=$(sed -n 's/.*sent=\([0-9]*\).*/\1/p' "$TMP/feed-$name.out")
  RX[cutecom-$name]="sent=$sent shown=na cpu_s=$(calc "$c1 / 1e9" 4) wall_s=$(calc "$t1 - $t0" 3) $(cat "$TMP/ping-$name.out")"
  raw "rx cutecom-$name ${RX[cutecom-$name]}"
  kill $pid $feed 2>/dev/null || true
}
if [ -n "$HAVE_CUTECOM" ]; then
  cutecom_rx full --bytes "$FULL_BYTES"
  cutecom_rx paced --seconds "$PACED_SECS" --baud 115200
fi

fi

# ---- connect and read at 9600 baud ---------------------------------------------------
if want read; then
log "ORVCOM connect and read against radiosim orv, $RUNS runs"
mkdir -p "$TMP/map-read"
# A pty carries bytes at once: radiosim's reply delay stands in for the line.
# 16 ms is the time of a 7-byte request and an 8-byte reply at 9600 baud (a
# reply faster than any line could also beat the program's purge after
# sending and be dropped with it).
READ_DELAY=16
READ_OUT=$(SERIALCOMM_DIR=$TMP/map-read "$BX/bench_orvread" --radiosim "$BUILD/radiosim/radiosim" \
  --runs "$RUNS" --delay $READ_DELAY 2>/dev/null) || true
while read -r l; do raw "read $l"; done <<<"$READ_OUT"
READ_GOOD=$(grep 'outcome="Read correct!"' <<<"$READ_OUT" || true)
READ_OK=$(grep -c . <<<"$READ_GOOD" || true)
READ_MS=$(grep -o 'wall_ms=[0-9.]*' <<<"$READ_GOOD" | cut -d= -f2 | median)
READ_BYTES=$(grep -o 'bytes=[0-9]*' <<<"$READ_GOOD" | head -n 1 | cut -d= -f2)
READ_ROUNDS=$(grep -o 'writes=[0-9]*' <<<"$READ_GOOD" | head -n 1 | cut -d= -f2)
READ_FLOOR=$(calc "${READ_BYTES:-0} * 10 / 9600 * 1000 + 10" 1)

fi

# ---- reads through ser2net on 127.0.0.1 ------------------------------------------------
# The same read of each program on the radio's pty and through Debian's ser2net
# serving that pty over RFC 2217 (rfc2217://127.0.0.1:PORT), and over RFC 2217 in
# TLS with a client certificate (rfc2217+tls://), each in a private map directory. ORVCOM: connect and read as above; radiocfg: "读参数" with its
# real window and a 500 ms Timer1 started with the click.
declare -A NET_ORV NET_ORV_OK NET_CFG NET_CFG_OK NET_CFG_REPLY
HAVE_SER2NET=$([ -x /usr/sbin/ser2net ] && echo 1 || true)
if want netread && [ -n "$HAVE_SER2NET" ]; then
  log "reads on a pty and through ser2net, $RUNS runs each"
  for via in pty rfc2217 rfc2217+tls; do
    mkdir -p "$TMP/map-net-orv-$via" "$TMP/map-net-cfg-$via"
    out=$(SERIALCOMM_DIR=$TMP/map-net-orv-$via "$BX/bench_orvread" --radiosim \
      "$BUILD/radiosim/radiosim" --runs "$RUNS" --delay "${READ_DELAY:-16}" --via $via 2>/dev/null) || true
    while read -r l; do raw "netread ORVCOM $l"; done <<<"$out"
    good=$(grep 'outcome="Read correct!"' <<<"$out" || true)
    NET_ORV_OK[$via]=$(grep -c . <<<"$good" || true)
    NET_ORV[$via]=$(grep -o 'wall_ms=[0-9.]*' <<<"$good" | cut -d= -f2 | median)
    out=$(SERIALCOMM_DIR=$TMP/map-net-cfg-$via "$BX/bench_cfgread" --radiosim \
      "$BUILD/radiosim/radiosim" --runs "$RUNS" --via $via 2>/dev/null) || true
    while read -r l; do raw "netread radiocfg $l"; done <<<"$out"
    good=$(grep 'outcome=read' <<<"$out" || true)
    NET_CFG_OK[$via]=$(grep -c . <<<"$good" || true)
    NET_CFG[$via]=$(grep -o 'wall_ms=[0-9.]*' <<<"$good" | cut -d= -f2 | median)
    NET_CFG_REPLY[$via]=$(grep -o 'reply_ms=[0-9.]*' <<<"$good" | cut -d= -f2 | median)
  done
fi

# ---- engine instructions -------------------------------------------------------------
if want engine; then
log "radiocfg engine under callgrind"
(cd "$TMP" && valgrind --tool=callgrind --callgrind-out-file="$TMP/cg.out" "$BX/bench_engine" 20 \
  >"$TMP/engine.out" 2>/dev/null)
ENGINE_COUNTS=$(cat "$TMP/engine.out")
raw "engine $ENGINE_COUNTS"
ANNOTATE=$(callgrind_annotate --inclusive=yes --threshold=100 "$TMP/cg.out" 2>/dev/null)
ir_of() { grep -E "[^ ]*:$1 " <<<"$ANNOTATE" | head -n 1 | awk '{gsub(",", "", $1); print $1}'; }
IR_IDLE=$(ir_of bench_idle_tick)
IR_BUSY=$(ir_of bench_busy_tick)
IR_RECV=$(ir_of bench_receive)
PER_IDLE=$(calc "$IR_IDLE / $(field idle_ticks "$ENGINE_COUNTS")" 0)
PER_BUSY=$(calc "$IR_BUSY / $(field busy_ticks "$ENGINE_COUNTS")" 0)
PER_RECV=$(calc "$IR_RECV / $(field blocks "$ENGINE_COUNTS")" 0)
raw "engine_ir idle=$PER_IDLE busy=$PER_BUSY receive=$PER_RECV"

fi

# ---- table -------------------------------------------------------------------------
TABLE=$OUT/table$SUFFIX.md
met() { # value op limit
  [ "$(calc "$1 $2 $3" 0)" = 1 ] && echo yes || echo "**no**"
}
ratio() { calc "$1 / $2" 2; }
{
  echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) cores, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1); Release build, Xvfb, no window manager."
  echo
  echo "| Figure | Program | Value | Anchor (same run) | Ratio | Target | Met |"
  echo "|---|---|---|---|---|---|---|"
  if want startup; then
  b=${START_MED[bare]}
  for p in radiocfg ORVCOM; do
    r=$(ratio "${START_MED[$p]}" "$b")
    echo "| start-up to first mapped window, median of $RUNS | $p | ${START_MED[$p]} ms | bare Qt 6 window ${b} ms | ${r}× | ≤ 1.2× | $(met "$r" "<=" 1.2) |"
    echo "| start-up, against the bare window with a line of Chinese | $p | ${START_MED[$p]} ms | bare window + CJK text ${START_MED[bare-cjk]} ms | $(ratio "${START_MED[$p]}" "${START_MED[bare-cjk]}")× | — | — |"
    [ -n "$HAVE_CUTECOM" ] && echo "| start-up, against cutecom | $p | ${START_MED[$p]} ms | cutecom ${START_MED[cutecom]} ms | $(ratio "${START_MED[$p]}" "${START_MED[cutecom]}")× | — | — |"
  done
  for p in radiocfg ORVCOM; do
    r=$(ratio "${RSS_MED[$p]}" "${RSS_MED[bare]}")
    echo "| RSS 2 s after the window | $p | ${RSS_MED[$p]} kB | bare window ${RSS_MED[bare]} kB | ${r}× | ≤ 1.3× | $(met "$r" "<=" 1.3) |"
    echo "| RSS, against the bare window with a line of Chinese | $p | ${RSS_MED[$p]} kB | bare window + CJK text ${RSS_MED[bare-cjk]} kB | $(ratio "${RSS_MED[$p]}" "${RSS_MED[bare-cjk]}")× | — | — |"
    echo "| PSS 2 s after the window | $p | ${PSS_MED[$p]} kB | bare window ${PSS_MED[bare]} kB | $(ratio "${PSS_MED[$p]}" "${PSS_MED[bare]}")× | — | — |"
    [ -n "$HAVE_CUTECOM" ] && echo "| RSS, against cutecom (Qt 5) | $p | ${RSS_MED[$p]} kB | cutecom ${RSS_MED[cutecom]} kB | $(ratio "${RSS_MED[$p]}" "${RSS_MED[cutecom]}")× | — | — |"
  done
  fi
  if want idle; then
  for p in radiocfg ORVCOM; do
    v=${IDLE_PCT[$p]:-nan}
    a="bare window ${IDLE_PCT[bare]}%"
    [ -n "$HAVE_CUTECOM" ] && a="$a, cutecom with port ${IDLE_PCT[cutecom]:-nan}%"
    echo "| idle CPU over ${IDLE_SECS} s, port open, radio silent | $p | $v % of a core | $a | — | ≤ 0.1 % | $(met "$v" "<=" 0.1) |"
  done
  fi
  if want terminal; then
  for kind in full paced; do
    l=${RX[ORVCOM-$kind]:-}
    sent=$(field sent "$l")
    shown=$(field shown "$l")
    cpu=$(field cpu_s "$l")
    per=$(calc "$cpu / ($sent / 1e6)" 4)
    what="$sent bytes at full pty speed"
    [ $kind = paced ] && what="${PACED_SECS} s at 115200 baud ($sent bytes)"
    if [ -n "$HAVE_CUTECOM" ] && [ -n "${RX[cutecom-$kind]:-}" ]; then
      cl=${RX[cutecom-$kind]}
      cper=$(calc "$(field cpu_s "$cl") / ($(field sent "$cl") / 1e6)" 4)
      r=$(ratio "$per" "$cper")
      # At full pty speed most text passes the auto-clear limit and is emptied
      # before it is laid out, so that figure swings from run to run: shown
      # for comparison, without a target.
      if [ $kind = paced ]; then
        echo "| terminal receive, CPU s per MB, $what | ORVCOM | $per | cutecom $cper | ${r}× | ≤ 0.5× | $(met "$r" "<=" 0.5) |"
      else
        echo "| terminal receive, CPU s per MB, $what | ORVCOM | $per | cutecom $cper | ${r}× | — | — |"
      fi
    else
      t="—"
      [ $kind = paced ] && t="≤ 0.5× cutecom"
      echo "| terminal receive, CPU s per MB, $what | ORVCOM | $per | (cutecom not installed) | — | $t | — |"
    fi
    echo "| terminal receive, bytes shown / sent, $what | ORVCOM | $shown / $sent | — | $(calc "$shown / $sent" 3) | — | — |"
    echo "| terminal receive, ping round trip during the load (median / max) | ORVCOM | $(field ping_median_ms "$l") / $(field ping_max_ms "$l") ms, lost $(field lost "$l") | cutecom $(field ping_median_ms "${RX[cutecom-$kind]:-}") / $(field ping_max_ms "${RX[cutecom-$kind]:-}") ms | — | max ≤ 100 ms | $(met "$(field ping_max_ms "$l")" "<=" 100) |"
  done
  fi
  if want read; then
  r=$(ratio "$READ_MS" "$READ_FLOOR")
  echo "| connect + read at 9600 baud, median of $READ_OK good runs of $RUNS | ORVCOM | $READ_MS ms | floor: $READ_BYTES bytes × 10 / 9600 + 10 ms tick = $READ_FLOOR ms ($READ_ROUNDS rounds; the radio answers ${READ_DELAY} ms after a request, the line time of a round)  | ${r}× | ≤ 1.5× | $(met "$r" "<=" 1.5) |"
  fi
  if want engine; then
  echo "| engine instructions per idle Timer1 tick | radiocfg | $PER_IDLE | — | — | (regression guard) | — |"
  echo "| engine instructions per tick of an operation | radiocfg | $PER_BUSY | — | — | (regression guard) | — |"
  echo "| engine instructions per received block | radiocfg | $PER_RECV | — | — | (regression guard) | — |"
  fi
  if want netread && [ -n "$HAVE_SER2NET" ]; then
    r=$(ratio "${NET_CFG[rfc2217]}" "${NET_CFG[pty]}")
    echo "| read parameters through ser2net on 127.0.0.1, median of ${NET_CFG_OK[rfc2217]} good runs of $RUNS | radiocfg | ${NET_CFG[rfc2217]} ms | the same read on the pty ${NET_CFG[pty]} ms (${NET_CFG_OK[pty]} good) | ${r}× | ≤ 1.2× | $(met "$r" "<=" 1.2) |"
    echo "| request to reply in the log, median | radiocfg | ${NET_CFG_REPLY[rfc2217]} ms through ser2net | ${NET_CFG_REPLY[pty]} ms on the pty (the watcher's 100 ms of silence included) | $(ratio "${NET_CFG_REPLY[rfc2217]}" "${NET_CFG_REPLY[pty]}")× | — | — |"
    r=$(ratio "${NET_ORV[rfc2217]}" "${NET_ORV[pty]}")
    echo "| connect + read at 9600 baud through ser2net on 127.0.0.1, median of ${NET_ORV_OK[rfc2217]} good runs of $RUNS | ORVCOM | ${NET_ORV[rfc2217]} ms | the same read on the pty ${NET_ORV[pty]} ms (${NET_ORV_OK[pty]} good) | ${r}× | ≤ 1.2× | $(met "$r" "<=" 1.2) |"
    r=$(ratio "${NET_CFG[rfc2217+tls]}" "${NET_CFG[rfc2217]}")
    echo "| read parameters through ser2net over TLS (client certificate), median of ${NET_CFG_OK[rfc2217+tls]} good runs of $RUNS | radiocfg | ${NET_CFG[rfc2217+tls]} ms | the same read through plain RFC 2217 ${NET_CFG[rfc2217]} ms | ${r}× | ≤ 1.1× | $(met "$r" "<=" 1.1) |"
    r=$(ratio "${NET_ORV[rfc2217+tls]}" "${NET_ORV[rfc2217]}")
    echo "| connect + read at 9600 baud through ser2net over TLS (client certificate), median of ${NET_ORV_OK[rfc2217+tls]} good runs of $RUNS | ORVCOM | ${NET_ORV[rfc2217+tls]} ms | the same read through plain RFC 2217 ${NET_ORV[rfc2217]} ms | ${r}× | ≤ 1.1× | $(met "$r" "<=" 1.1) |"
  elif want netread; then
    echo "| reads through ser2net | both | (ser2net not installed) | — | — | ≤ 1.2× | — |"
  fi
} >"$TABLE"
cat "$TABLE"
log "raw figures in $RAW"
