"""The tray on the real panels people use, each on a desktop of the test's
own: what a person would check, row by row of the panels' table. Prints the
row of checks it passed; fails at the first check that does not hold."""

import copy
import os
import re
import subprocess
import sys
import time

from expected_menu import SEPARATOR, menu_titles
from harness import HEAVY, STEP_TIMEOUT, UNSANITIZED, Failure, LineLog, Service, Tray, check, run, start_session_bus, start_system_bus, wait_until
from real_panels import APPINDICATOR, PANELS, STATUS_NOTIFIER, start_gnome_shell
from screen_reading import (ICON_SIDES, Box, beside_panel, by_icon, changed_box, icons_on, panel_around, straying_fraction,
                            top_bar, top_level_windows)
from x_display import menu_bands
from xembed_desktop import MENU_SHAPE

TICK = 3.0
# A tick and the probe's time-out; one more tick right after a panel opened its menu.
EXIT_BOUND = 4.6
EXIT_TOLERANCE = 0.3
HOLD_SECONDS = 2.0
HOLD_TOLERANCE = (0.1, 1.5)
CHECKS = ["icon", "shield", "menu", "pause", "resume", "capture", "exit", "one icon", "sharp"]
# How many of a pixmap's pixels may stray from it on the screen.
SHARP_STRAYING = 0.03


def tray_bus_name(tray):
    return f"org.kde.StatusNotifierItem-{tray.process.pid}-1"


def read_layout(session, tray):
    """The menu's titles as a panel reads them over D-Bus."""
    done = subprocess.run(["gdbus", "call", "--session", "--dest", tray_bus_name(tray),
                           "--object-path", "/MenuBar", "--method", "com.canonical.dbusmenu.GetLayout", "--",
                           "0", "-1", "[]"], env=session.env, capture_output=True, timeout=30)
    check(done.returncode == 0, "GetLayout failed: " + done.stderr.decode(errors="replace"))
    text = done.stdout.decode()
    titles = []
    for entry in re.findall(r"<\((\d+), \{(.*?)\}, (?:@av )?\[\]\)>", text):
        props = entry[1]
        if "'type': <'separator'>" in props:
            titles.append(SEPARATOR)
        else:
            label = re.search(r"'label': <'(.*?)'>", props)
            titles.append(label.group(1) if label else None)
    check(titles, f"GetLayout answered {text!r}")
    return titles


def item_pixmaps(session, tray):
    """The item's icon pixmaps: {side: [(a, r, g, b)] row by row}."""
    done = subprocess.run(["gdbus", "call", "--session", "--dest", tray_bus_name(tray),
                           "--object-path", "/StatusNotifierItem", "--method", "org.freedesktop.DBus.Properties.Get",
                           "--", "org.kde.StatusNotifierItem", "IconPixmap"], env=session.env, capture_output=True,
                          timeout=30)
    check(done.returncode == 0, "reading IconPixmap failed: " + done.stderr.decode(errors="replace"))
    pixmaps = {}
    for width, height, data in re.findall(r"\((\d+), (\d+), \[(?:byte )?([^\]]*)\]\)", done.stdout.decode()):
        raw = bytes(int(value, 16) for value in data.split(", "))
        pixmaps[int(width)] = [tuple(raw[i:i + 4]) for i in range(0, len(raw), 4)]
    return pixmaps


class Run:
    def __init__(self, session, options, setup):
        self.session, self.options, self.setup = session, options, setup
        self.passed = []
        config_home = session.artifact("config")
        os.makedirs(config_home, exist_ok=True)
        session.env.update({"XDG_CONFIG_HOME": config_home, "HOME": session.artifact("home"), **setup.env})
        os.makedirs(session.env["HOME"], exist_ok=True)
        self.x = setup.display(session)
        start_session_bus(session)
        if setup.system_bus:
            start_system_bus(session)
        if setup.window_manager:
            session.start("openbox", ["openbox", "--sm-disable"])
        if setup.protocol == STATUS_NOTIFIER:
            self.watch_clicks()
        setup.start(session, config_home)
        if setup.shell_drawn:
            # The panel's menu shows in no X window: its calls on the tray's menu tell of it.
            monitor = session.start("dbus-monitor", ["dbus-monitor", "--session", "interface='com.canonical.dbusmenu'"],
                                    stdout=subprocess.PIPE)
            self.menu_calls = LineLog(monitor.stdout, session.artifact("dbusmenu.log"))
        self.service = Service(session, options.service)
        self.tray = Tray(session, options.tray, MASKWELL_CAPTURE_MODE="1",
                         MASKWELL_CAPTURE_MENU_SECONDS=f"{HOLD_SECONDS:g}", **setup.tray_env)

    def watch_clicks(self):
        """Records the panel's calls that name a point: what it tells of where the icon is."""
        with open(self.session.artifact("clicks.log"), "wb") as log:
            self.session.start("dbus-monitor", ["dbus-monitor", "--session",
                                                "type='method_call',interface='org.kde.StatusNotifierItem'"],
                               stdout=log)

    def clicks_sent(self):
        with open(self.session.artifact("clicks.log"), encoding="utf-8", errors="replace") as log:
            text = log.read()
        calls = re.findall(r"member=(Activate|ContextMenu|SecondaryActivate)\n\s+int32 (-?\d+)\n\s+int32 (-?\d+)", text)
        return [f"{member}({x}, {y})" for member, x, y in calls]

    def shot(self, name, image=None):
        (image or self.x.screenshot()).save(self.session.artifact(f"{name}.png"))

    def save_window_tree(self, name):
        """Keeps what the display server held, for a failure to be read afterwards."""
        tree = getattr(self.x, "window_tree", None)
        if tree is not None:
            with open(self.session.artifact(name), "wb") as out:
                out.write(tree())

    def passed_check(self, name):
        self.passed.append(name)
        print(f"{self.setup.name}: {name} ok", flush=True)

    def wait_icon(self):
        def found():
            check(self.tray.running(), self.tray.describe())
            screen = self.x.screenshot()
            icons = icons_on(screen, self.setup.shield_tolerance)
            return (icons, screen) if icons else None
        try:
            self.icons, screen = wait_until(found, self.setup.start_timeout, "the shield to show in the panel", 0.5)
            time.sleep(1.0)
            self.icons, screen = wait_until(found, STEP_TIMEOUT, "the shield to show in the panel", 0.5)
        except Failure:
            self.shot("no-icon")
            self.save_window_tree("no-icon-windows.txt")
            raise
        self.shot("icon", screen)
        self.icon = self.icons[0]
        self.passed_check("icon")
        self.passed_check("shield")
        self.panel = top_bar(self.x) if self.setup.shell_drawn else panel_around(self.x, self.icon)
        print(f"{self.setup.name}: icon {self.icon} in the panel {self.panel}", flush=True)

    def check_on_monitor(self, menu, what):
        """On the panel's monitor, where one is given, all of it."""
        monitor = self.setup.monitor
        if monitor:
            check(monitor.contains(menu.x, menu.y) and monitor.contains(menu.x + menu.width - 1, menu.y + menu.height - 1),
                  f"{what} {menu} is not on the panel's monitor {monitor.name}")

    def open_by_click(self, name, button=1):
        """Clicks the icon; returns the menu's window, whosever it is, and whether it is the tray's own."""
        if self.setup.shell_drawn and button == 1:
            return self.open_compositor_menu(name, button)[0], False
        before = top_level_windows(self.x)
        mark = self.service.log.mark()
        self.x.click(self.icon.centre(), button)

        def opened():
            new = [w for wid, w in top_level_windows(self.x).items() if wid not in before]
            return new[0] if new else None
        try:
            menu = wait_until(opened, STEP_TIMEOUT, "a menu to open on a click on the icon")
        except Failure:
            self.shot(f"{name}-no-menu")
            raise
        self.service.wait_for("GET /tray/status -", since=mark)
        time.sleep(0.5)
        own = bool(menu.resource and menu.resource[0] == "maskwell-tray")
        self.shot(name)
        print(f"{self.setup.name}: {name}: menu {menu}, {'the tray' if own else 'the panel'} draws it", flush=True)
        if not own and button != 1:
            # Where a panel puts its own right-click menu is its own affair: Plasma's covers the top of its panel.
            return menu, own
        check(beside_panel(menu, self.panel), f"the menu {menu} does not open beside the panel {self.panel}")
        check(not Box(menu.x, menu.y, menu.width, menu.height).intersects(self.icon),
              f"the menu {menu} covers the icon {self.icon}")
        check(by_icon(menu, self.icon, self.panel), f"the menu {menu} opens far from the icon {self.icon}")
        self.check_on_monitor(menu, "the menu")
        return menu, own

    def open_compositor_menu(self, name, button, titles=None):
        """Clicks the icon; the panel's menu drawn inside the compositor from the tray's
        dbusmenu, in no X window (GNOME's, Cinnamon's): seen on the screen, read over
        D-Bus when the titles are given. Returns where it shows and the screen before."""
        self.pointer_away()
        before = self.x.settled_screenshot()
        mark = self.service.log.mark()
        calls = self.menu_calls.mark() if self.setup.shell_drawn else None
        self.x.click(self.icon.centre(), button)
        # The panel has the tray rebuild the menu before it draws it.
        self.service.wait_for("GET /tray/status -", since=mark)

        def drawn():
            screen = self.x.settled_screenshot()
            box = changed_box(before, screen, self.panel)
            return (box, screen) if box and box.width >= 60 and box.height >= 60 else None
        try:
            menu, screen = wait_until(drawn, STEP_TIMEOUT, "the panel to draw its menu")
        except Failure:
            self.shot(f"{name}-no-menu")
            raise
        if calls is not None:
            for call in ("member=AboutToShow", 'string "opened"'):
                self.menu_calls.wait_for(lambda line, call=call: call in line, STEP_TIMEOUT,
                                         f"the panel's {call} on the tray's menu", calls)
        self.shot(name, screen)
        print(f"{self.setup.name}: {name}: the panel draws its menu at {menu}", flush=True)
        check(beside_panel(menu, self.panel), f"the panel's menu {menu} does not open beside the panel {self.panel}")
        check(not menu.intersects(self.icon), f"the panel's menu {menu} covers the icon {self.icon}")
        self.check_on_monitor(menu, "the panel's menu")
        if not self.setup.shell_drawn:
            # GNOME Shell's separators stop short of its menu's rounded frame: not read by its bands.
            shape = [band[0] for band in menu_bands(screen.crop(menu.x, menu.y, menu.width, menu.height))]
            check(shape == MENU_SHAPE, f"the panel's menu shows {shape}, not seven entries with two separators")
        if titles is not None:
            read = read_layout(self.session, self.tray)
            check(read == titles, f"the panel reads {read}, not {titles}")
        return menu, before

    def pointer_away(self):
        # Off the icon, whose tool tip would show.
        self.x.move_pointer((self.x.size[0] // 2, self.x.size[1] // 2))

    def close_drawn_menu(self, before):
        self.x.key("Escape")
        self.pointer_away()
        wait_until(lambda: changed_box(before, self.x.screenshot(), self.panel) is None, STEP_TIMEOUT,
                   "the panel's menu to close")

    def check_titles(self, menu, own, titles):
        if self.setup.protocol == STATUS_NOTIFIER:
            read = read_layout(self.session, self.tray)
            check(read == titles, f"the panel reads {read}, not {titles}")
        if own:
            picture = self.x.settled_screenshot().of(menu)
            shape = [band[0] for band in menu_bands(picture)]
            check(shape == MENU_SHAPE, f"the menu shows {shape}, not seven entries with two separators")

    def close_menu(self):
        self.x.key("Escape")
        time.sleep(0.5)

    def menu_checks(self):
        menu, own = self.open_by_click("menu")
        self.check_titles(menu, own, menu_titles())
        self.passed_check("menu")
        mark = self.service.log.mark()
        self.x.key("Down")
        time.sleep(0.3)
        self.x.key("Return")
        self.service.wait_for("POST /tray/pause {}", since=mark)
        time.sleep(1.0)
        posts = self.service.posts_since(mark)
        check(posts == ["POST /tray/pause {}"], f"choosing Pause Masking posted {posts}")
        self.passed_check("pause")
        time.sleep(0.5)
        menu, own = self.open_by_click("menu-resume")
        self.check_titles(menu, own, menu_titles(masking=False))
        self.close_menu()
        self.own_menu_on_click = own
        if self.setup.shell_drawn:
            # The panel's own menu above; the tray's, on a middle click, is an X pop-up.
            menu, own = self.open_by_click("own-menu", 2)
            check(own, f"a middle click opened {menu}, not the tray's own menu")
            print(f"{self.setup.name}: a middle click opened the tray's own menu at {menu}", flush=True)
            self.check_titles(menu, own, menu_titles(masking=False))
            self.close_menu()
            self.x.wait_menu_closed()
            # A right click draws the panel's menu, as a left click does.
            menu, _ = self.open_compositor_menu("menu-right-click", 3)
            self.check_titles(menu, False, menu_titles(masking=False))
            self.close_menu()
        elif self.setup.drawn_menu_button:
            # The panel draws its own inside the compositor, with no window of its own.
            _, before = self.open_compositor_menu("panel-menu", self.setup.drawn_menu_button, menu_titles(masking=False))
            self.close_drawn_menu(before)
            print(f"{self.setup.name}: the panel's own menu ok", flush=True)
        else:
            # A right click opens the menu too; the tray's own opens beside the panel as the left click's does.
            menu, own_on_right_click = self.open_by_click("menu-right-click", 3)
            self.check_titles(menu, own_on_right_click, menu_titles(masking=False))
            self.close_menu()
            if self.setup.panel_menu_on_right_click:
                check(own and not own_on_right_click, "a left click is to show the tray's menu, a right click the panel's")
        self.passed_check("resume")

    def capture_checks(self, name):
        wait_until(lambda: not self.x.open_menus(), STEP_TIMEOUT, "the tray's menus to close")
        sent = time.monotonic()
        subprocess.run(["dbus-send", "--session", "--type=signal", "/", f"{self.options.identifier}.capture.openMenu"],
                       env=self.session.env, check=True, timeout=30)
        self.x.wait_menu_open()
        menu, screen = self.x.settled_window(self.x.open_menu)
        self.shot(name, screen)
        self.check_on_monitor(menu, "capture opened the menu")
        check(beside_panel(menu, self.panel), f"capture opened the menu {menu}, not beside the panel {self.panel}")
        check(not Box(menu.x, menu.y, menu.width, menu.height).intersects(self.icon),
              f"capture opened the menu {menu} over the icon {self.icon}")
        check(by_icon(menu, self.icon, self.panel), f"capture opened the menu {menu} far from the icon {self.icon}")
        self.x.wait_menu_closed(HOLD_SECONDS + STEP_TIMEOUT)
        closed = time.monotonic() - sent
        check(HOLD_SECONDS - HOLD_TOLERANCE[0] <= closed <= HOLD_SECONDS + HOLD_TOLERANCE[1],
              f"the capture menu closed {closed:.2f} s after the signal, not after {HOLD_SECONDS:g} s")
        print(f"{self.setup.name}: {name}: menu {menu}, closed {closed:.2f} s after the signal", flush=True)
        # Nobody clicks the icon the instant a menu has gone.
        time.sleep(0.5)

    def sharp_check(self):
        """The panel draws one of the item's pixmaps as it is: none scaled up, so the icon is sharp."""
        pixmaps = item_pixmaps(self.session, self.tray)
        # In pixels whatever the tray's own scale: the sizes panels ask for, at 1x and 2x.
        check(set(ICON_SIDES) <= set(pixmaps), f"the item offers pixmaps of {sorted(pixmaps)} px, not all of {ICON_SIDES}")
        screen = self.x.settled_screenshot()
        icon = icons_on(screen)[0]
        fits = {side: straying_fraction(screen, icon, pixels, side) for side, pixels in pixmaps.items()}
        best = min(fits, key=fits.get)
        print(f"{self.setup.name}: the icon on screen is the {best} px pixmap; "
              f"{fits[best]:.1%} of its pixels stray from it", flush=True)
        check(fits[best] <= SHARP_STRAYING, f"the icon on screen is none of the pixmaps: {fits}")
        self.passed_check("sharp")

    def open_own_menu(self, name):
        """The click with which the panel names the icon's point has the tray show its own menu beside it."""
        menu, own = self.open_by_click(name, self.setup.point_button or 1)
        check(own, f"a click with button {self.setup.point_button or 1} opened {menu}, not the tray's own menu")
        self.check_titles(menu, own, menu_titles(masking=False))
        self.close_menu()
        self.x.wait_menu_closed()

    def relaid_out(self, name, relayout):
        """The desktop laid out anew while it runs: the tray's menu beside the panel's new shape, on a
        click and on the capture signal."""
        started = time.monotonic()
        relayout(self.session)
        self.pointer_away()
        time.sleep(2.0)
        self.wait_icon()
        self.open_own_menu(f"{name}-menu")
        self.capture_checks(f"{name}-capture")
        print(f"| {self.setup.name} {name} | {self.setup.protocol} | menu yes | capture yes | "
              f"{time.monotonic() - started:.0f} s |", flush=True)

    def docked_once(self):
        """The panel logs one docking request: the icon was never taken down and docked anew."""
        if not self.setup.docking_log:
            return
        process, line = self.setup.docking_log
        requests = [text for text in self.session.stderr_of(process).splitlines() if line in text]
        check(len(requests) == 1, f"{process} logged {len(requests)} docking requests: {requests}")
        print(f"{self.setup.name}: docked once", flush=True)

    def one_icon(self):
        icons = icons_on(self.x.screenshot(), self.setup.shield_tolerance)
        check(len(icons) == 1, f"the screen shows {len(icons)} shields: {icons}")
        docked = [w for w in self.x.tray_windows() if w.ancestors and self.x.viewable(w)]
        if self.setup.protocol == STATUS_NOTIFIER:
            check(not docked, f"an XEmbed icon shows beside the StatusNotifierItem: {docked}")
        self.passed_check("one icon")

    def exit_checks(self):
        bound = EXIT_BOUND
        if self.setup.protocol == STATUS_NOTIFIER and not self.own_menu_on_click:
            # The panel's own menu, left open: whatever the panel does now, one more tick at most.
            self.open_by_click("menu-at-exit")
            bound += TICK
        elif self.setup.drawn_menu_button:
            self.open_compositor_menu("panel-menu-at-exit", self.setup.drawn_menu_button, menu_titles(masking=False))
            bound += TICK
        stopped = time.monotonic()
        self.service.process.kill()
        status, ended = self.tray.wait_exit(bound + STEP_TIMEOUT)
        took = ended - stopped
        print(f"{self.setup.name}: the tray ended {took:.2f} s after the service stopped (bound {bound:g} s)", flush=True)
        check(status == 0, f"the tray ended with status {status}")
        check(took <= bound + EXIT_TOLERANCE, f"the tray ended {took:.2f} s after the service stopped, not within {bound:g} s")
        runtime = self.session.env["XDG_RUNTIME_DIR"]
        left = [name for name in os.listdir(runtime) if name.startswith("maskwell-tray-")]
        check(not left, f"the tray left {left} in its runtime directory")
        self.passed_check("exit")


def scenario(setup):
    def run_panel(session, options):
        started = time.monotonic()
        r = Run(session, options, setup)
        r.wait_icon()
        r.one_icon()
        if setup.sharp:
            r.sharp_check()
        # Before any click the tray may know nothing of where a StatusNotifierItem panel shows the icon.
        r.capture_checks("capture-before-click")
        r.menu_checks()
        r.docked_once()
        if setup.point_button:
            r.open_own_menu("own-menu")
        r.capture_checks("capture")
        r.passed_check("capture")
        for name, relayout in setup.layouts:
            r.relaid_out(name, relayout)
        r.exit_checks()
        if setup.protocol == STATUS_NOTIFIER:
            print(f"{setup.name}: the panel sent {', '.join(r.clicks_sent()) or 'no point'}", flush=True)
        row = " | ".join("yes" if name in r.passed else "-" if name == "sharp" else "no" for name in CHECKS)
        print(f"| {setup.name} | {setup.protocol} | {row} | {time.monotonic() - started:.0f} s |", flush=True)
    return run_panel


def gnome_extension_enabled_later(session, options):
    """GNOME 43 has no XEmbed host: without the AppIndicator extension no icon shows, and the tray
    says nothing of it; enabling the extension while the tray runs brings its one icon."""
    setup = copy.copy(next(setup for setup in PANELS if setup.name == "gnome-shell"))
    setup.start = lambda session, config_home: start_gnome_shell(session, config_home, extensions=())
    started = time.monotonic()
    r = Run(session, options, setup)
    health, _, _ = r.service.wait_for("GET /health -")
    r.service.wait_for("GET /health -", since=health + 1, timeout=TICK + STEP_TIMEOUT)
    r.shot("no-extension")
    check(r.tray.running(), r.tray.describe())
    check(not icons_on(r.x.screenshot(), setup.shield_tolerance), "a shield shows without the extension")
    subprocess.run(["gsettings", "set", "org.gnome.shell", "enabled-extensions", repr([APPINDICATOR])],
                   env=session.env, check=True, timeout=30)
    r.wait_icon()
    r.one_icon()
    check(session.stderr_of("tray") == "", f"the tray wrote {session.stderr_of('tray')!r}")
    print(f"{setup.name}: the extension enabled later: one icon after {time.monotonic() - started:.0f} s", flush=True)


if __name__ == "__main__":
    scenarios = {setup.name: scenario(setup) for setup in PANELS}
    scenarios["gnome-shell-extension-later"] = gnome_extension_enabled_later
    tags = {setup.name: setup.tags() for setup in PANELS}
    tags["gnome-shell-extension-later"] = [UNSANITIZED, HEAVY]
    sys.exit(run(scenarios, tags))
