#!/usr/bin/python3
"""Reads ORVCOM's status bar the way a screen reader does, over AT-SPI.

Run by tools/atspi_orvcom_status.sh, which starts Xvfb, a D-Bus session with
its accessibility bus and ORVCOM. This script plays the radio's line itself: a
pseudo-terminal registered as COM1 in $SERIALCOMM_DIR. It chooses English,
opens COM1 at 4800 baud, even parity through the port dialog, sends and
receives data, closes the port, and after each step reads every panel of the
status bar found by its role. Exits 0 when every panel read what it should.
"""
import os
import pty
import select
import subprocess
import sys
import time
import tty

import pyatspi

TIMEOUT_S = 10.0
failures = []


def log(text):
    print(text, flush=True)


def walk(acc):
    yield acc
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def wait_for(what, probe):
    end = time.monotonic() + TIMEOUT_S
    while time.monotonic() < end:
        try:
            found = probe()
        except Exception:  # the tree changes while it is walked
            found = None
        if found:
            return found
        time.sleep(0.1)
    raise SystemExit(f"timed out waiting for {what}")


def app():
    desk = pyatspi.Registry.getDesktop(0)
    return next((a for a in desk if a is not None and a.name == "ORVCOM"), None)


def find(root, role=None, name=None, showing=False):
    for acc in walk(root):
        if role is not None and acc.getRoleName() != role:
            continue
        if name is not None and acc.name != name:
            continue
        if showing and not acc.getState().contains(pyatspi.STATE_SHOWING):
            continue
        return acc
    return None


def press(acc):
    action = acc.queryAction()
    action.doAction(0)


def status_bar():
    return wait_for("a status bar", lambda: find(app(), role="status bar"))


def panels():
    bar = status_bar()
    return [bar.getChildAtIndex(i).name for i in range(bar.childCount)]


def expect_panels(step, expected):
    """expected: {panel index: text}; waits until they read so."""
    try:
        wait_for(step, lambda: all(panels()[i] == t for i, t in expected.items()))
        ok = True
    except SystemExit:
        ok = False
    got = panels()
    log(f"{'ok  ' if ok else 'FAIL'} {step}: {got}")
    if not ok:
        failures.append(f"{step}: want {expected}, read {got}")


def focus_window(title):
    # No window manager runs under Xvfb: give the window the keyboard.
    wid = subprocess.run(["xdotool", "search", "--name", f"^{title}$"], check=True,
                         capture_output=True, text=True).stdout.split()[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", wid], check=True)


def keys(*args):
    subprocess.run(["xdotool", *args], check=True)
    time.sleep(0.3)


def main():
    master, slave = pty.openpty()
    tty.setraw(master)
    link = os.path.join(os.environ["SERIALCOMM_DIR"], "COM1")
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(os.ttyname(slave), link)
    try:
        run(master)
    finally:
        os.unlink(link)
    if failures:
        log("\n".join(["FAILED:"] + failures))
        return 1
    log("every panel read as expected")
    return 0


def run(master):
    welcome = wait_for("the language dialog", lambda: find(app(), role="dialog"))
    press(find(welcome, name="English"))
    press(find(welcome, role="push button", name="OK"))
    main_window = wait_for("the main window", lambda: find(app(), role="frame", showing=True))
    bar = status_bar()
    log(f"status bar: role {bar.getRoleName()!r}, name {bar.name!r}, {bar.childCount} panels")
    if bar.name != "Status bar":
        failures.append(f"status bar named {bar.name!r} in English")
    expect_panels("at start", {1: "COMX", 2: "XXXX-X-1", 3: "Disconnect...", 4: "TX :0",
                               5: "RX:0"})

    press(find(main_window, role="push button", name="Open Port"))
    dialog = wait_for("the port dialog",
                      lambda: next((d for d in walk(app()) if d.getRoleName() == "dialog"
                                    and d.getState().contains(pyatspi.STATE_SHOWING)
                                    and find(d, role="combo box")), None))
    # The keyboard starts on the port box; Tab goes on to the baud rate and
    # the parity, where typing picks the item that starts with the keys.
    focus_window(dialog.name)
    keys("key", "Tab")
    keys("type", "48")
    keys("key", "Tab")
    keys("type", "E")
    combos = [c.name for c in walk(dialog) if c.getRoleName() == "combo box"]
    log(f"port dialog shows: {combos}")
    press(find(dialog, role="push button", name="OK"))
    expect_panels("port opened", {1: "COM1", 2: "4800-E-1", 3: "Connect..."})

    send_area = find(main_window, role="text", name="Transmitt")
    send_area.queryEditableText().setTextContents("hello")
    press(find(main_window, role="push button", name="Manual Send"))
    got = b""
    end = time.monotonic() + TIMEOUT_S
    while len(got) < 5 and time.monotonic() < end:
        if select.select([master], [], [], 0.1)[0]:
            got += os.read(master, 64)
    log(f"the line got {got!r}")
    expect_panels("after sending 5 bytes", {4: "TX : 5"})

    os.write(master, b"radio!")
    expect_panels("after receiving 6 bytes", {5: "RX : 6"})

    press(find(main_window, role="push button", name="Close Port"))
    expect_panels("port closed", {3: "Disconnect"})


if __name__ == "__main__":
    sys.exit(main())
