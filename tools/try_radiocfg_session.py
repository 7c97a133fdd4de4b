#!/usr/bin/python3
"""A new user's session with radiocfg against `radiosim uhf`, driven from
outside the program: buttons pressed over AT-SPI, text typed with xdotool
into the field under the pointer, fields read back over AT-SPI.

Run by tools/try_radiocfg_session.sh (Xvfb, D-Bus, radiosim, radiocfg).
Environment: RADIOSIM_LOG (radiosim's --log output), RESTART_SIM (a command
that restarts radiosim at another baud rate), SHOTS (screenshot folder).
Exits 0 when every step behaved as expected.
"""
import os
import subprocess
import sys
import time

import pyatspi

failures = []


def log(text):
    print(text, flush=True)


def check(what, ok, detail=""):
    log(f"{'ok  ' if ok else 'FAIL'} {what} {detail}")
    if not ok:
        failures.append(f"{what} {detail}")


def walk(acc):
    yield acc
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def app():
    desk = pyatspi.Registry.getDesktop(0)
    return next((a for a in desk if a is not None and a.name == os.environ.get("APP_NAME", "QVX Wireless")), None)


def wait_for(what, probe, timeout=10.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            found = probe()
        except Exception:
            found = None
        if found:
            return found
        time.sleep(0.1)
    raise SystemExit(f"timed out waiting for {what}")


def find(role, name, showing=True):
    for acc in walk(app()):
        if acc.getRoleName() != role or acc.name != name:
            continue
        if showing and not acc.getState().contains(pyatspi.STATE_SHOWING):
            continue
        return acc
    return None


def press(name):
    button = wait_for(f"button {name}", lambda: find("push button", name))
    button.queryAction().doAction(0)
    time.sleep(0.2)


def field(name):
    acc = wait_for(f"field {name}", lambda: find("text", name))
    t = acc.queryText()
    return t.getText(0, t.characterCount)


def status():
    bar = wait_for("the status bar", lambda: next(
        (a for a in walk(app()) if a.getRoleName() == "status bar"), None))
    return bar.getChildAtIndex(0).name


def radio_baud_box():
    # An editable combo box reads as its text over AT-SPI, not its caption:
    # 串口波特率 is the second box of the parameter page, after 信道.
    combos = [a for a in walk(app()) if a.getRoleName() == "combo box"
              and a.getState().contains(pyatspi.STATE_SHOWING)]
    return combos[6]


def type_into(role, name, text):
    """Clicks into the field, selects its text and types over it."""
    if role == "combo box" and name == "串口波特率：":
        acc = radio_baud_box()
    else:
        acc = wait_for(f"{role} {name}", lambda: find(role, name))
    x, y, w, h = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(x + w // 3), str(y + h // 2), "click", "1"],
                   check=True)
    time.sleep(0.2)
    subprocess.run(["xdotool", "key", "ctrl+a"], check=True)
    subprocess.run(["xdotool", "type", "--delay", "40", text], check=True)
    time.sleep(0.3)


def sim_log():
    with open(os.environ["RADIOSIM_LOG"], encoding="utf-8", errors="replace") as f:
        return f.read()


def shot(name):
    path = os.path.join(os.environ["SHOTS"], name)
    subprocess.run(["import", "-window", "root", path], check=False)
    log(f"     screenshot {path}")


def main():
    wait_for("radiocfg", lambda: find("push button", "打开"))
    press("打开")
    try:
        wait_for("the port to open", lambda: status() in ("已打开串口!", "读版本成功"))
    except SystemExit:
        bar = next(a for a in walk(app()) if a.getRoleName() == "status bar")
        raise SystemExit(f"port not opened: status bar {[bar.getChildAtIndex(i).name for i in range(bar.childCount)]}")
    time.sleep(0.5)

    press("读参数")
    time.sleep(4.2)
    check("读参数 shows the 24-bit address", field("地址：") == "1234567", repr(field("地址：")))
    check("读参数 ends with the version reply", status() == "读版本成功", status())
    shot("radiocfg-address.png")

    press("写参数")
    time.sleep(4.2)
    check("写参数 writes the address back whole",
          "write address 1234567" in sim_log(), "(radiosim log)")
    check("写参数 completes", status() in ("写参数完成", "操作成功"), status())

    # The level: production page, test mode, read the VOX level 1 value.
    tab = wait_for("the production tab", lambda: find("page tab", "生 产 配 置"))
    tab.queryAction().doAction(0)
    time.sleep(0.5)
    press("进入生产调试模式")
    time.sleep(2.5)
    press("读取")
    time.sleep(1.0)
    check("the level edit shows the 16-bit level", field("Vox等级1档值") == "12345",
          repr(field("Vox等级1档值")))
    shot("radiocfg-level.png")
    tab = find("page tab", "参 数 设 置")
    tab.queryAction().doAction(0)
    time.sleep(0.5)

    before = sim_log().count("PC ->")
    type_into("combo box", "串口波特率：", "19200")
    press("写参数")
    time.sleep(4.2)
    check("typed 19200 is refused before sending", status() == "串口波特率不在列表中，写参数已停止",
          status())
    check("nothing was sent", sim_log().count("PC ->") == before)
    type_into("combo box", "串口波特率：", "9600")
    press("读参数")
    time.sleep(4.2)
    check("the PC port stayed at 9600: the radio still answers", status() == "读版本成功", status())

    before = sim_log().count("PC ->")
    type_into("text", "保持时间：", "999")
    press("写参数")
    time.sleep(2.0)
    check("hold time 999 is refused before sending", status() == "保持时间超出范围(0~255)，写参数已停止",
          status())
    check("nothing was sent", sim_log().count("PC ->") == before)
    type_into("text", "保持时间：", "20")

    before = sim_log().count("PC ->")
    type_into("text", "信道3：发射频率", "820")
    press("写信道")
    time.sleep(2.0)
    check("channel 3 out of range stops the write", status() == "信道3发射频率超出范围，写频率已停止",
          status())
    check("no channel frame was sent", sim_log().count("PC ->") == before)
    shot("radiocfg-refused.png")

    # The radio moved to 2400 baud: the PC still talks at 9600.
    press("关闭")
    time.sleep(0.5)
    subprocess.run(["bash", "-c", os.environ["RESTART_SIM"]], check=True)
    press("打开")
    time.sleep(1.0)
    press("读参数")
    time.sleep(4.5)
    check("读参数 at the wrong baud rate says no answer came", status() == "未收到电台应答，读参数失败",
          status())
    shot("radiocfg-no-answer.png")

    if failures:
        log("FAILED:\n" + "\n".join(failures))
        return 1
    log("every step behaved as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
