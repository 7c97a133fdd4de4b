# Sourced by the AT-SPI scripts: a private X server and D-Bus session with its
# accessibility bus, in the caller's $TMP. Processes started go to the caller's
# pids array; stop_gui_session ends them, newest first.

start_gui_session() {
  Xvfb "$1" -screen 0 1280x1024x24 -nolisten tcp >"$TMP/xvfb.log" 2>&1 &
  pids+=($!)
  export DISPLAY=$1
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  # A private runtime directory keeps the accessibility bus apart from others.
  export XDG_RUNTIME_DIR=$TMP/run
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  eval "$(dbus-launch --sh-syntax)"
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$TMP/atspi.log" 2>&1 &
  pids+=($!)
  sleep 1
}

stop_gui_session() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  if [ -n "${DBUS_SESSION_BUS_PID:-}" ]; then kill "$DBUS_SESSION_BUS_PID" 2>/dev/null || true; fi
}
