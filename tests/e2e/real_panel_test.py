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
from x_display import BESIDE_GAP, menu_bands
from xembed_desktop import MENU_SHAPE

SHIELD_RGB = bytes((89, 219, 235))
# Fewer shield-coloured pixels than this are no icon.
ICON_PIXELS = 12
TICK = 3.0
# A tick and the probe's time-out; one more tick right after a panel opened its menu.
EXIT_BOUND = 4.6
EXIT_TOLERANCE = 0.3
HOLD_SECONDS = 2.0
HOLD_TOLERANCE = (0.1, 1.5)
CHECKS = ["icon", "shield", "menu", "pause", "resume", "capture", "exit", "one icon", "sharp"]
# How far a drawn pixel may stray from the pixmap, and how many may stray at all.
SHARP_TOLERANCE = 12
SHARP_STRAYING = 0.03
ICON_SIDES = [16, 18, 22, 24, 32, 36, 44, 48, 64]


def shield_points(image, tolerance=0):
    """Where the screen shows the shield's own colour, as (x, y); with a
    tolerance, also the colours near it in the rows around those points."""
    points = exact_shield_points(image)
    if not tolerance or not points:
        return points
    top = max(0, min(y for _, y in points) - ICON_SIDES[-1] // 2)
    bottom = min(image.height, max(y for _, y in points) + ICON_SIDES[-1] // 2)
    return [(x, y) for y in range(top, bottom) for x in range(image.width)
            if max(abs(a - b) for a, b in zip(image.pixel(x, y), SHIELD_RGB)) <= tolerance]


def exact_shield_points(image):
    points = []
    start = 0
    while True:
        found = image.pixels.find(SHIELD_RGB, start)
        if found < 0:
            return points
        if found % 3 == 0:
            pixel = found // 3
            points.append((pixel % image.width, pixel // image.width))
            start = found + 3
        else:
            start = found + 1


def clusters(values, gap=4):
    """Runs of sorted integers with no hole wider than `gap`."""
    runs = []
    for value in sorted(set(values)):
        if runs and value - runs[-1][1] <= gap:
            runs[-1][1] = value
        else:
            runs.append([value, value])
    return runs


class Box:
    def __init__(self, x, y, width, height):
        self.x, self.y, self.width, self.height = x, y, width, height

    def centre(self):
        return self.x + self.width // 2, self.y + self.height // 2

    def intersects(self, other):
        return self.x < other.x + other.width and other.x < self.x + self.width and \
            self.y < other.y + other.height and other.y < self.y + self.height

    def __repr__(self):
        return f"{self.width}x{self.height}+{self.x}+{self.y}"


def icons_on(image, tolerance=0):
    """The shield-coloured blobs on the screen, side by side or one above the other."""
    points = shield_points(image, tolerance)
    if len(points) < ICON_PIXELS:
        return []
    xs = clusters([x for x, _ in points])
    ys = clusters([y for _, y in points])
    boxes = []
    for x0, x1 in xs:
        for y0, y1 in ys:
            inside = [p for p in points if x0 <= p[0] <= x1 and y0 <= p[1] <= y1]
            if len(inside) >= ICON_PIXELS:
                boxes.append(Box(x0, y0, x1 - x0 + 1, y1 - y0 + 1))
    return boxes


def strip_beyond_work_area(x, icon):
    """The strip between the work area and the screen's edge that holds the icon: a panel that the
    compositor draws itself has no window of its own."""
    numbers = [int(n) for n in re.findall(r"\d+", x.run("xprop", "-root", "_NET_WORKAREA").decode().split("=")[-1])]
    if len(numbers) < 4:
        return None
    left, top, width, height = numbers[:4]
    screen_width, screen_height = x.size
    cx, cy = icon.centre()
    for strip in (Box(0, 0, screen_width, top), Box(0, top + height, screen_width, screen_height - top - height),
                  Box(0, 0, left, screen_height), Box(left + width, 0, screen_width - left - width, screen_height)):
        if strip.x <= cx < strip.x + strip.width and strip.y <= cy < strip.y + strip.height:
            return strip
    return None


def panel_around(x, icon):
    """The panel's window: the widest viewable strip that holds the icon; else the strip beyond
    the work area that holds it."""
    cx, cy = icon.centre()
    strips = [w for w in x.windows() if w.x <= cx < w.x + w.width and w.y <= cy < w.y + w.height
              and w.width >= 200 and w.height <= 120 and (not w.resource or w.resource[0] != "maskwell-tray")]
    strips = [w for w in strips if x.viewable(w)]
    if not strips:
        strip = strip_beyond_work_area(x, icon)
        check(strip, f"no panel window holds the icon at {icon}")
        return strip
    widest = max(strips, key=lambda w: w.width)
    return drawn_part(x, widest)


def drawn_part(x, window):
    """The part of a panel's window that it reserves, when it reserves less than
    all of it: Budgie's 41 px window draws a shadow above its 36 px panel."""
    box = Box(window.x, window.y, window.width, window.height)
    found = re.search(r"= (\d+), (\d+), (\d+), (\d+)", x.run("xprop", "-id", window.id, "_NET_WM_STRUT").decode())
    if not found:
        return box
    left, right, top, bottom = (int(value) for value in found.groups())
    screen_width, screen_height = x.size
    if 0 < bottom < box.height and box.y + box.height == screen_height:
        return Box(box.x, screen_height - bottom, box.width, bottom)
    if 0 < top < box.height and box.y == 0:
        return Box(box.x, 0, box.width, top)
    if 0 < left < box.width and box.x == 0:
        return Box(0, box.y, left, box.height)
    if 0 < right < box.width and box.x + box.width == screen_width:
        return Box(screen_width - right, box.y, right, box.height)
    return box


def changed_box(before, after, panel):
    """What changed on the screen outside the panel's rows, as one box; None when nothing did."""
    stride = before.width * 3
    rows = [row for row in before.differing_rows(after) if not panel.y <= row < panel.y + panel.height]
    if not rows:
        return None
    left, right = before.width, -1
    for row in rows:
        # The changed bytes of a row are the set bits of the two rows xored, read as one number.
        changed = int.from_bytes(before.pixels[row * stride:(row + 1) * stride], "big") ^ \
            int.from_bytes(after.pixels[row * stride:(row + 1) * stride], "big")
        left = min(left, (stride * 8 - changed.bit_length()) // 8 // 3)
        right = max(right, (stride - 1 - ((changed & -changed).bit_length() - 1) // 8) // 3)
    return Box(left, rows[0], right - left + 1, rows[-1] - rows[0] + 1)


def top_bar(x):
    """A bar the compositor draws, as no window: from the screen's top to where the work area starts."""
    text = x.run("xprop", "-root", "_NET_WORKAREA").decode()
    values = [int(value) for value in re.findall(r"\d+", text.partition("=")[2])]
    check(len(values) >= 4 and values[1] > 0, f"no bar at the top of the work area: {text!r}")
    return Box(0, 0, x.size[0], values[1])


def top_level_windows(x):
    return {w.id: w for w in x.windows() if not w.ancestors and w.width >= 60 and w.height >= 60 and x.viewable(w)}


def beside_panel(menu, panel):
    """Off the panel and touching its inner edge."""
    box = Box(menu.x, menu.y, menu.width, menu.height)
    if box.intersects(panel):
        return False
    gaps = [panel.y - (box.y + box.height), box.y - (panel.y + panel.height),
            panel.x - (box.x + box.width), box.x - (panel.x + panel.width)]
    return any(0 <= gap <= BESIDE_GAP for gap in gaps)


def by_icon(menu, icon, panel):
    """Across from the icon along the panel, or at the panel's end where trays sit
    (where the tray opens it when it knows nothing of the icon's place)."""
    if panel.width >= panel.height:
        across = menu.x < icon.x + icon.width and icon.x < menu.x + menu.width
        return across or menu.x + menu.width >= panel.x + panel.width - BESIDE_GAP
    across = menu.y < icon.y + icon.height and icon.y < menu.y + menu.height
    return across or menu.y + menu.height >= panel.y + panel.height - BESIDE_GAP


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


def shield_box_of(pixels, side):
    points = [(i % side, i // side) for i, (a, *rgb) in enumerate(pixels) if a == 255 and bytes(rgb) == SHIELD_RGB]
    if not points:
        return None
    return min(x for x, _ in points), min(y for _, y in points)


def straying_fraction(screen, icon, pixels, side):
    """How much of the icon on screen differs from the pixmap laid over the panel's colour."""
    corner = shield_box_of(pixels, side)
    if corner is None:
        return 1.0
    offset_x, offset_y = corner
    left, top = icon.x - offset_x, icon.y - offset_y
    if left < 1 or top < 0 or left + side > screen.width or top + side > screen.height:
        return 1.0
    background = screen.pixel(left - 1, top + side // 2)
    straying = 0
    for i, (alpha, *rgb) in enumerate(pixels):
        x, y = left + i % side, top + i // side
        expected = [(value * alpha + back * (255 - alpha)) / 255 for value, back in zip(rgb, background)]
        if max(abs(a - b) for a, b in zip(screen.pixel(x, y), expected)) > SHARP_TOLERANCE:
            straying += 1
    return straying / len(pixels)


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
                         MASKWELL_CAPTURE_MENU_SECONDS=f"{HOLD_SECONDS:g}")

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
        r.capture_checks("capture")
        r.passed_check("capture")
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
