"""Capture mode on an XEmbed panel: another program opens the tray's menu with
a session-bus signal, and the menu closes again by itself after the hold time."""

import re
import subprocess
import sys
import time

from harness import STEP_TIMEOUT, check, run, wait_until
from xembed_desktop import XEmbedDesktop

HOLD_SECONDS = 2.0
# The menu is seen closed by polling the X server, a moment after it closed.
HOLD_TOLERANCE = (0.1, 1.5)
# How long a menu that is not meant to open is given to open all the same.
NOT_OPENING_WAIT = 3.0


def observes_capture_signal(desktop, identifier):
    """Whether some connection of the bus has asked for the open-menu signal."""
    done = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                           "/org/freedesktop/DBus", "org.freedesktop.DBus.Debug.Stats.GetAllMatchRules"],
                          env=desktop.session.env, capture_output=True, timeout=30)
    check(done.returncode == 0, "the bus does not list its match rules: " + done.stderr.decode(errors="replace"))
    rules = re.findall(r'string "([^"]*)"', done.stdout.decode(errors="replace"))
    return any(f"interface='{identifier}.capture'" in rule and "member='openMenu'" in rule for rule in rules)


def wait_launched(desktop):
    # The capture hook is the launch's last step, after the first status read.
    desktop.service.wait_for("GET /tray/status -")


def capture_on(session, options):
    desktop = XEmbedDesktop(session, options, MASKWELL_CAPTURE_MODE="1",
                            MASKWELL_CAPTURE_MENU_SECONDS=f"{HOLD_SECONDS:g}")
    wait_launched(desktop)
    wait_until(lambda: observes_capture_signal(desktop, options.identifier), STEP_TIMEOUT,
               "the tray to listen for the open-menu signal")

    sent = time.monotonic()
    desktop.send_capture_signal(options.identifier)
    desktop.x.wait_menu_open()
    opened = time.monotonic()
    menu, screen = desktop.x.settled_window(desktop.x.open_menu)
    screen.save(session.artifact("menu-captured.png"))
    desktop.check_menu_shape(screen.of(menu), "capture")
    desktop.check_menu_at_icon(menu)

    desktop.x.wait_menu_closed(HOLD_SECONDS + STEP_TIMEOUT)
    closed = time.monotonic()
    print(f"the menu opened {opened - sent:.2f} s after the signal and was seen closed {closed - sent:.2f} s after it")
    low, high = HOLD_SECONDS - HOLD_TOLERANCE[0], HOLD_SECONDS + HOLD_TOLERANCE[1]
    check(low <= closed - sent <= high,
          f"the menu closed {closed - sent:.2f} s after the signal, not after the {HOLD_SECONDS:g} s hold time")
    desktop.x.screenshot().save(session.artifact("menu-closed-again.png"))
    check(desktop.service.posts_since(0) == [], f"capture posted {desktop.service.posts_since(0)}")
    check(desktop.tray.running(), "the tray ended in capture mode")


def capture_off(session, options):
    desktop = XEmbedDesktop(session, options)
    wait_launched(desktop)
    check(not observes_capture_signal(desktop, options.identifier),
          "without capture mode the tray listens for the open-menu signal")
    desktop.send_capture_signal(options.identifier)
    deadline = time.monotonic() + NOT_OPENING_WAIT
    while time.monotonic() < deadline:
        check(not desktop.x.open_menus(), "without capture mode the open-menu signal opened the menu")
        time.sleep(0.1)
    check(desktop.tray.running(), "the tray ended on the open-menu signal")


if __name__ == "__main__":
    sys.exit(run({"capture-on": capture_on, "capture-off": capture_off}))
