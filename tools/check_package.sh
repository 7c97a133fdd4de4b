#!/usr/bin/env bash
# Unpacks the .deb into a temporary root, checks that the programs, desktop
# entries and icons are there, and starts each program far enough to map its
# first window (under Xvfb).
set -euo pipefail
deb=${1:?usage: check_package.sh PACKAGE.deb}
root=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT

dpkg-deb -x "$deb" "$root"
fail=0
need() {
  if [ -e "$root/$1" ]; then echo "ok   $1"; else echo "MISSING $1"; fail=1; fi
}
for p in radiocfg ORVCOM radiosim radioctl; do need usr/bin/$p; done
need usr/share/man/man1/radioctl.1
need usr/share/doc/radiocfg-tools/radioctl-files.md
need usr/share/doc/radiocfg-tools/examples/uhf-example.yaml
need usr/share/doc/radiocfg-tools/examples/orv-example.yaml
for app in radiocfg orvcom; do
  need usr/share/applications/$app.desktop
  need usr/share/icons/hicolor/scalable/apps/$app.svg
  for s in 16 22 24 32 48 64 128 256; do need usr/share/icons/hicolor/${s}x${s}/apps/$app.png; done
  desktop-file-validate "$root/usr/share/applications/$app.desktop"
done
[ $fail -eq 0 ] || exit 1

# A free display number for our own Xvfb.
disp=:$((90 + RANDOM % 400))
Xvfb "$disp" -screen 0 1400x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1
export DISPLAY=$disp
export SERIALCOMM_DIR="$root/map"
mkdir -p "$SERIALCOMM_DIR"

started() {  # program, window title pattern
  local prog=$1 pattern=$2 pid ok=1
  "$root/usr/bin/$prog" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 1 50); do
    if xwininfo -root -tree 2>/dev/null | grep -q -- "$pattern"; then ok=0; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [ $ok -eq 0 ]; then echo "ok   $prog shows its window"; else echo "FAIL $prog showed no window"; fi
  return $ok
}
# The command line needs no display.
if "$root/usr/bin/radioctl" --version >/dev/null && env -u DISPLAY "$root/usr/bin/radiocfg" --help >/dev/null; then
  echo "ok   radioctl and radiocfg --help run without a display"
else
  echo "FAIL radioctl/radiocfg on the command line"; exit 1
fi

started radiocfg "QVX Wireless"
started ORVCOM WELCOM  # the language dialog comes first
echo "package check passed: $deb"
