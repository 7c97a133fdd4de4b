#!/usr/bin/python3
"""A serial line paced at its baud rate between a program and a simulated radio.

    tools/paced_relay.py --far DEVICE --map DIR --port COM<n> --baud B [--bits N]

A pseudo-terminal carries bytes as fast as they are written. This relay makes
a new pty, registers it as COM<n> in the map directory DIR (the program's
side), opens DEVICE (the radio's pty, e.g. what radiosim registered) at B baud,
and passes every byte on in both directions only when it would have left a
real line: one character time (N bits, default 10: start, 8 data, stop) after
the previous byte in the same direction finished. Ends on SIGTERM or Ctrl+C
and removes its map entry.
"""
import argparse
import os
import select
import signal
import sys
import termios
import time
import tty

SPEEDS = {300: termios.B300, 1200: termios.B1200, 2400: termios.B2400,
          4800: termios.B4800, 9600: termios.B9600, 19200: termios.B19200}


def raw(fd, baud=None):
    tty.setraw(fd)
    if baud is not None:
        attrs = termios.tcgetattr(fd)
        attrs[4] = attrs[5] = SPEEDS[baud]
        termios.tcsetattr(fd, termios.TCSANOW, attrs)


class Direction:
    """Bytes waiting to leave one end, each with the time its last bit is sent."""

    def __init__(self, out_fd, char_s):
        self.out_fd = out_fd
        self.char_s = char_s
        self.queue = []  # (due, byte)
        self.line_free = 0.0

    def take(self, data, now):
        for b in data:
            start = max(now, self.line_free)
            self.line_free = start + self.char_s
            self.queue.append((self.line_free, bytes([b])))

    def next_due(self):
        return self.queue[0][0] if self.queue else None

    def send_due(self, now):
        out = bytearray()
        while self.queue and self.queue[0][0] <= now:
            out += self.queue.pop(0)[1]
        if out:
            os.write(self.out_fd, out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--far", required=True)
    ap.add_argument("--map", required=True)
    ap.add_argument("--port", required=True)
    ap.add_argument("--baud", type=int, required=True, choices=sorted(SPEEDS))
    ap.add_argument("--bits", type=int, default=10)
    args = ap.parse_args()
    char_s = args.bits / args.baud

    master, slave = os.openpty()
    raw(slave)
    near_path = os.ttyname(slave)  # kept open: the program's close is no hang-up here
    entry = os.path.join(args.map, args.port)
    if os.path.lexists(entry):
        sys.exit(f"{entry} exists")
    os.symlink(near_path, entry)
    far = os.open(args.far, os.O_RDWR | os.O_NOCTTY)
    raw(far, args.baud)

    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    signal.signal(signal.SIGINT, lambda *_: stop.append(1))
    to_far = Direction(far, char_s)
    to_near = Direction(master, char_s)
    print(f"ready {args.port} {near_path} -> {args.far} at {args.baud} baud, "
          f"{char_s * 1000:.1f} ms a byte", flush=True)
    try:
        while not stop:
            now = time.monotonic()
            dues = [d for d in (to_far.next_due(), to_near.next_due()) if d is not None]
            timeout = max(0.0, min(dues) - now) if dues else 0.5
            try:
                ready, _, _ = select.select([master, far], [], [], timeout)
            except InterruptedError:
                continue
            now = time.monotonic()
            for fd, direction in ((master, to_far), (far, to_near)):
                if fd in ready:
                    try:
                        data = os.read(fd, 4096)
                    except OSError:
                        data = b""
                    direction.take(data, now)
            to_far.send_due(now)
            to_near.send_due(now)
    finally:
        os.unlink(entry)


if __name__ == "__main__":
    main()
