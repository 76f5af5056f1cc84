"""Capture mode on an XEmbed panel: another program opens the tray's menu with
a session-bus signal, and the menu closes again by itself after the hold time."""

import re
import subprocess
import sys
import time

from harness import STEP_TIMEOUT, Failure, bus_connections_of, check, run, wait_until
from x_display import Monitor
from xembed_desktop import XEmbedDesktop, check_menu_shape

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


def wait_closed_after_hold(desktop, sent):
    """Seconds from the signal until the menu was seen closed, checked against the hold time;
    capture mode posts nothing and the tray runs on."""
    desktop.x.wait_menu_closed(HOLD_SECONDS + STEP_TIMEOUT)
    closed = time.monotonic() - sent
    low, high = HOLD_SECONDS - HOLD_TOLERANCE[0], HOLD_SECONDS + HOLD_TOLERANCE[1]
    check(low <= closed <= high,
          f"the menu closed {closed:.2f} s after the signal, not after the {HOLD_SECONDS:g} s hold time")
    check(desktop.service.posts_since(0) == [], f"capture posted {desktop.service.posts_since(0)}")
    check(desktop.tray.running(), "the tray ended in capture mode")
    return closed


def capture_on(session, options):
    desktop = XEmbedDesktop(session, options, MASKWELL_CAPTURE_MODE="1",
                            MASKWELL_CAPTURE_MENU_SECONDS=f"{HOLD_SECONDS:g}")
    wait_launched(desktop)
    wait_until(lambda: observes_capture_signal(desktop, options.identifier), STEP_TIMEOUT,
               "the tray to listen for the open-menu signal")
    # The capture hook and the StatusNotifierItem share the process's one connection.
    connections = bus_connections_of(session, desktop.tray.process.pid)
    check(len(connections) == 1, f"the tray holds {len(connections)} connections to the session bus: {connections}")

    sent = time.monotonic()
    desktop.send_capture_signal(options.identifier)
    desktop.x.wait_menu_open()
    opened = time.monotonic()
    menu, screen = desktop.x.settled_window(desktop.x.open_menu)
    screen.save(session.artifact("menu-captured.png"))
    check_menu_shape(screen.of(menu), "capture")
    desktop.check_menu_at_icon(menu)

    closed = wait_closed_after_hold(desktop, sent)
    print(f"the menu opened {opened - sent:.2f} s after the signal and was seen closed {closed:.2f} s after it")
    desktop.x.screenshot().save(session.artifact("menu-closed-again.png"))


# One screen split in two monitors side by side; trayer docks on the primary
# one, at scale 1, and the other one Qt shows at scale 2.
MIXED_SIZE = (2560, 800)
PLAIN = Monitor("PLAIN", 0, 0, 1280, 800, primary=True)
DENSE = Monitor("DENSE", 1280, 0, 1280, 800)
SCALES = {PLAIN.name: 1, DENSE.name: 2}
ANCHOR_INSET = (320, 60)
ANCHOR_SIZE = 10


def frame_in_points(monitor):
    """The monitor's frame as Qt has it, y down: Qt keeps a screen's top-left
    corner where X has it and divides its size by the scale."""
    scale = SCALES[monitor.name]
    return monitor.x, monitor.y, monitor.width / scale, monitor.height / scale


def expected_anchor(monitors, chosen):
    """The anchor's rectangle and the point the menu opens at, in X pixels."""
    frames = {monitor.name: frame_in_points(monitor) for monitor in monitors}
    # Global coordinates with y up start at the lowest edge of the desktop.
    desktop_bottom = max(y + height for _, y, _, height in frames.values())
    x, y, width, height = frames[chosen.name]
    max_x, max_y = x + width, desktop_bottom - y
    origin_x, origin_y = max_x - ANCHOR_INSET[0], max_y - ANCHOR_INSET[1]
    # Back to y down, where a rectangle is placed by its top edge.
    top = desktop_bottom - (origin_y + ANCHOR_SIZE)
    scale = SCALES[chosen.name]

    def pixels(point_x, point_y):
        return round(chosen.x + (point_x - x) * scale), round(chosen.y + (point_y - y) * scale)

    anchor_x, anchor_y = pixels(origin_x, top)
    # The menu opens at point (0, 0) of the anchor: its origin, the lower-left corner.
    return (anchor_x, anchor_y, ANCHOR_SIZE * scale, ANCHOR_SIZE * scale), pixels(origin_x, top + ANCHOR_SIZE)


def capture_mixed_scale(session, options):
    desktop = XEmbedDesktop(session, options, size=MIXED_SIZE, monitors=(PLAIN, DENSE),
                            QT_SCREEN_SCALE_FACTORS=";".join(f"{name}={scale}" for name, scale in SCALES.items()),
                            MASKWELL_CAPTURE_MODE="1", MASKWELL_CAPTURE_MENU_SECONDS=f"{HOLD_SECONDS:g}")
    icon = desktop.icon
    check(PLAIN.contains(*icon.centre()), f"the icon {icon} is not docked on the monitor of scale 1")
    wait_launched(desktop)
    wait_until(lambda: observes_capture_signal(desktop, options.identifier), STEP_TIMEOUT,
               "the tray to listen for the open-menu signal")
    anchor_rect, menu_point = expected_anchor((PLAIN, DENSE), DENSE)

    def menu_with_anchor():
        """The menu, while the tray shows it and one anchor window where expected."""
        windows = desktop.x.open_menus()
        anchors = [window for window in windows if (window.x, window.y, window.width, window.height) == anchor_rect]
        menus = [window for window in windows if window not in anchors]
        return menus[0] if len(anchors) == 1 and len(menus) == 1 else None

    # A plain colour beneath, so a black anchor would show.
    desktop.x.run("xsetroot", "-solid", "#406080")
    before = desktop.x.screenshot()
    sent = time.monotonic()
    desktop.send_capture_signal(options.identifier)
    try:
        menu, screen = desktop.x.settled_window(menu_with_anchor)
    except Failure:
        print(f"the tray's windows on the root: {desktop.x.open_menus()}; expected an anchor at {anchor_rect}",
              file=sys.stderr)
        desktop.x.screenshot().save(session.artifact("menu-not-at-anchor.png"))
        raise
    screen.save(session.artifact("menu-captured.png"))
    print(f"anchor at {anchor_rect}, menu {menu}; expected the menu at {menu_point}")
    check((menu.x, menu.y) == menu_point, f"the menu {menu} did not open at the anchor's corner {menu_point}")
    check(DENSE.contains(menu.x, menu.y) and DENSE.contains(menu.x + menu.width - 1, menu.y + menu.height - 1),
          f"the menu {menu} does not lie on the monitor of scale 2")
    check_menu_shape(screen.of(menu), "capture on the dense screen")
    # No compositor runs here: the anchor must still leave what lies beneath it untouched.
    check(screen.crop(*anchor_rect).differing_rows(before.crop(*anchor_rect)) == [],
          f"the anchor at {anchor_rect} is visible")

    closed = wait_closed_after_hold(desktop, sent)
    print(f"the menu and its anchor were seen closed {closed:.2f} s after the signal")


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
    sys.exit(run({"capture-on": capture_on, "capture-off": capture_off, "capture-mixed-scale": capture_mixed_scale}))
