"""The X server of one test, and what the X tools tell of it: its windows,
screenshots, and menus read from their pixels."""

import collections
import os
import re
import select
import subprocess
import time

from harness import START_TIMEOUT, STEP_TIMEOUT, Failure, check, wait_until

SCREEN_SIZE = (1280, 800)
# Starts of Xvfb tried before a keymap that did not compile fails the test.
XVFB_ATTEMPTS = 3
TRAY_RESOURCE_NAME = "maskwell-tray"
# How far from what it opens beside a menu may be and still be next to it.
BESIDE_GAP = 8


class Monitor:
    """One monitor of a screen split with RandR: a rectangle of the root in pixels."""

    def __init__(self, name, x, y, width, height, primary=False):
        self.name = name
        self.x, self.y, self.width, self.height = x, y, width, height
        self.primary = primary

    def contains(self, x, y):
        return self.x <= x < self.x + self.width and self.y <= y < self.y + self.height


def start_x_server(session, size=SCREEN_SIZE, monitors=()):
    """Xvfb on a display it picks itself; sets DISPLAY for everything after.
    It listens on the abstract socket only, which belongs to the network
    namespace: nothing in /tmp/.X11-unix is shared with X servers outside.
    With `monitors`, its one screen is split into them."""
    for attempt in range(1, XVFB_ATTEMPTS + 1):
        number = display_of_new_xvfb(session, size)
        if number is not None:
            break
        # With many Xvfb servers starting at once, one now and then fails to
        # compile its keymap and ends; started again, it comes up.
        stderr = session.stderr_of("xvfb")
        check("Failed to compile keymap" in stderr and attempt < XVFB_ATTEMPTS,
              "Xvfb ended before it told its display: " + stderr)
    session.env["DISPLAY"] = ":" + number
    x = X(session, size)
    for monitor in monitors:
        x.set_monitor(monitor)
    return x


def display_of_new_xvfb(session, size):
    """Starts Xvfb; its display number, or None when it ended before telling it."""
    read_end, write_end = os.pipe()
    try:
        # -noreset: else the server resets each time its last client leaves, as
        # every X tool run does until the panel is up, turns away whoever
        # connects meanwhile, and forgets the monitors.
        session.start("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{size[0]}x{size[1]}x24",
                               "-noreset", "-nolisten", "tcp", "-nolisten", "unix"], pass_fds=(write_end,))
        os.close(write_end)
        write_end = None
        number = b""
        deadline = time.monotonic() + START_TIMEOUT
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
            check(ready, "Xvfb did not tell its display")
            chunk = os.read(read_end, 64)
            if not chunk:
                return None
            number += chunk
    finally:
        os.close(read_end)
        if write_end is not None:
            os.close(write_end)
    return number.decode().strip()


class Window:
    def __init__(self, id, name, resource, geometry, ancestors):
        self.id = id
        self.name = name
        self.resource = resource  # (name, class) of WM_CLASS, or None
        self.x, self.y, self.width, self.height = geometry  # x and y on the root window
        self.ancestors = ancestors

    def centre(self):
        return self.x + self.width // 2, self.y + self.height // 2

    def opens_beside(self, left, top, width, height):
        """Whether this menu lies right below or above the rectangle, reaching
        across it sideways, without covering any of it."""
        across = self.x < left + width and left < self.x + self.width
        below = 0 <= self.y - (top + height) <= BESIDE_GAP
        above = 0 <= top - (self.y + self.height) <= BESIDE_GAP
        return across and (below or above)

    def __repr__(self):
        return f"{self.id} {self.resource} {self.width}x{self.height}+{self.x}+{self.y}"


_TREE_LINE = re.compile(r'^(\s*)(0x[0-9a-f]+) (.*?): \((.*)\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$')


class X:
    """The X server of one test, looked at with the X tools."""

    def __init__(self, session, size=SCREEN_SIZE):
        self.session = session
        self.size = size

    def set_monitor(self, monitor):
        # The primary monitor takes the screen's one output, so that X lists
        # no monitor of the whole screen beside the ones given.
        name = ("*" if monitor.primary else "") + monitor.name
        millimetres = [pixels * 254 // 960 for pixels in (monitor.width, monitor.height)]  # at 96 dpi
        geometry = f"{monitor.width}/{millimetres[0]}x{monitor.height}/{millimetres[1]}+{monitor.x}+{monitor.y}"
        self.run("xrandr", "--setmonitor", name, geometry, "screen" if monitor.primary else "none")

    def attempt(self, *argv, input=None):
        """An X tool run once, whatever it exits with."""
        return subprocess.run(argv, env=self.session.env, input=input, capture_output=True, timeout=60)

    def run(self, *argv, input=None):
        done = self.attempt(*argv, input=input)
        check(done.returncode == 0, f"{' '.join(argv)} failed: {done.stderr.decode(errors='replace')}")
        return done.stdout

    def window_tree(self, attempts=20):
        """xwininfo's tree, asked again when a window went away while it was being read (BadWindow,
        or Bad Drawable for its picture's size)."""
        for _ in range(attempts - 1):
            done = self.attempt("xwininfo", "-root", "-tree")
            if done.returncode == 0:
                return done.stdout
            gone = b"BadWindow" in done.stderr or b"Bad Drawable" in done.stderr
            check(gone, "xwininfo -root -tree failed: " + done.stderr.decode(errors="replace"))
            time.sleep(0.02)
        return self.run("xwininfo", "-root", "-tree")

    def windows(self):
        """Every window, parents before children."""
        found = []
        parents = []  # (indent, Window)
        for line in self.window_tree().decode(errors="replace").splitlines():
            match = _TREE_LINE.match(line)
            if not match:
                continue
            indent = len(match.group(1))
            while parents and parents[-1][0] >= indent:
                parents.pop()
            resource = re.findall(r'"([^"]*)"', match.group(4))
            window = Window(match.group(2), match.group(3), tuple(resource) if len(resource) == 2 else None,
                            (int(match.group(7)), int(match.group(8)), int(match.group(5)), int(match.group(6))),
                            [parent for _, parent in parents])
            found.append(window)
            parents.append((indent, window))
        return found

    def window_info(self, window):
        """xwininfo's report on the window; empty once it is gone."""
        done = subprocess.run(["xwininfo", "-id", window.id], env=self.session.env, capture_output=True, timeout=60)
        return done.stdout if done.returncode == 0 else b""

    def viewable(self, window, pop_up=False):
        """Whether the window is on screen; with `pop_up`, as one the window manager leaves alone."""
        info = self.window_info(window)
        return b"Map State: IsViewable" in info and (not pop_up or b"Override Redirect State: yes" in info)

    def tray_windows(self):
        return [window for window in self.windows() if window.resource and window.resource[0] == TRAY_RESOURCE_NAME]

    def open_menus(self):
        """The tray's pop-up windows on screen: its viewable override-redirect windows right on the root."""
        return [window for window in self.tray_windows() if not window.ancestors and self.viewable(window, True)]

    def open_menu(self):
        menus = self.open_menus()
        check(len(menus) <= 1, f"more than one menu is open: {menus}")
        return menus[0] if menus else None

    def wait_menu_open(self, timeout=STEP_TIMEOUT):
        return wait_until(self.open_menu, timeout, "the tray's menu to open")

    def settled_window(self, find, timeout=STEP_TIMEOUT):
        """The window `find` returns and a settled screenshot, once the window
        kept its geometry over the screenshot: a window may be mapped before it
        takes its final size."""
        def settled():
            before = find()
            if not before:
                return None
            screen = self.settled_screenshot()
            after = find()
            return (after, screen) if after and repr(after) == repr(before) else None
        return wait_until(settled, timeout, "a window to settle")

    def wait_menu_closed(self, timeout=STEP_TIMEOUT):
        wait_until(lambda: not self.open_menus(), timeout, "the tray's menu to close")

    def click(self, point, button):
        self.run("xdotool", "mousemove", str(point[0]), str(point[1]), "click", str(button))

    def move_pointer(self, point):
        self.run("xdotool", "mousemove", str(point[0]), str(point[1]))

    def key(self, *names):
        self.run("xdotool", "key", *names)

    def screenshot(self):
        width, height = self.size
        return Image(width, height, self.run("import", "-window", "root", "-depth", "8", "rgb:-"))

    def settled_screenshot(self, timeout=STEP_TIMEOUT):
        """A screenshot equal to the one before it: whatever was being drawn is drawn."""
        previous = self.screenshot()
        deadline = time.monotonic() + timeout
        while True:
            time.sleep(0.1)
            current = self.screenshot()
            if current.pixels == previous.pixels:
                return current
            check(time.monotonic() < deadline, f"the screen kept changing for {timeout:g} s")
            previous = current


class Image:
    """RGB pixels, 8 bits a channel, rows top to bottom."""

    def __init__(self, width, height, pixels):
        check(len(pixels) == width * height * 3, "a screenshot of an unexpected size")
        self.width = width
        self.height = height
        self.pixels = pixels

    def pixel(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self.pixels[offset:offset + 3])

    def crop(self, x, y, width, height):
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.width, x + width), min(self.height, y + height)
        rows = [self.pixels[(row * self.width + x0) * 3:(row * self.width + x1) * 3] for row in range(y0, y1)]
        return Image(x1 - x0, y1 - y0, b"".join(rows))

    def of(self, window):
        return self.crop(window.x, window.y, window.width, window.height)

    def colours(self):
        return {self.pixels[i:i + 3] for i in range(0, len(self.pixels), 3)}

    def differing_rows(self, other):
        check((self.width, self.height) == (other.width, other.height), "images of different sizes")
        stride = self.width * 3
        return [row for row in range(self.height)
                if self.pixels[row * stride:(row + 1) * stride] != other.pixels[row * stride:(row + 1) * stride]]

    def save(self, path):
        subprocess.run(["convert", "-size", f"{self.width}x{self.height}", "-depth", "8", "rgb:-", path],
                       input=self.pixels, check=True, timeout=60)
        print(f"screenshot: {path}", flush=True)
        return path


def menu_on_screen(before, after):
    """The rectangle where a menu appeared between two screenshots: (x, y, width, height)."""
    rows = before.differing_rows(after)
    if not rows:
        return None
    stride = before.width * 3
    columns = set()
    for row in rows:
        line_before = before.pixels[row * stride:(row + 1) * stride]
        line_after = after.pixels[row * stride:(row + 1) * stride]
        columns.update(x for x in range(before.width) if line_before[x * 3:x * 3 + 3] != line_after[x * 3:x * 3 + 3])
    left, top = min(columns), rows[0]
    return left, top, max(columns) - left + 1, rows[-1] - top + 1


def menu_bands(menu):
    """The menu read from its pixels, top to bottom: ('entry', top, bottom) for a
    row of text, ('separator', top, bottom) for a line across the menu, and
    ('highlight', top, bottom) for a row filled across (the selected entry)."""
    inset = 3  # past the frame
    background = collections.Counter(menu.pixel(inset, y) for y in range(menu.height)).most_common(1)[0][0]
    span = menu.width - 2 * inset
    kinds = []
    for y in range(inset, menu.height - inset):
        marked = sum(1 for x in range(inset, menu.width - inset) if menu.pixel(x, y) != background)
        kinds.append(None if marked == 0 else "across" if marked > span * 0.9 else "entry")
    bands = []
    for offset, kind in enumerate(kinds):
        y = offset + inset
        if bands and bands[-1][0] == kind and bands[-1][2] == y - 1:
            bands[-1][2] = y
        else:
            bands.append([kind, y, y])
    read = []
    for kind, top, bottom in bands:
        if kind == "across":
            kind = "separator" if bottom - top < 3 else "highlight"
        if kind:
            read.append((kind, top, bottom))
    return read
