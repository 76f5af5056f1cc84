"""A desktop whose panel is an XEmbed system tray (trayer), and the tray docked in it."""

import subprocess

from expected_menu import SEPARATOR
from harness import START_TIMEOUT, STEP_TIMEOUT, Failure, Service, Tray, check, start_session_bus, wait_until
from x_display import SCREEN_SIZE, menu_bands, start_x_server

REFERENCE_MENU_RESOURCE_NAME = "maskwell-e2e-reference-menu"

# An opaque panel: its plain background tells an icon that draws nothing.
TRAYER = ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
          "--SetDockType", "true", "--transparent", "false"]

# The nine entries read from the screen: seven rows of text and two lines.
MENU_SHAPE = ["entry"] * 3 + ["separator"] + ["entry"] * 3 + ["separator"] + ["entry"]


def start_trayer(session, x):
    trayer = session.start("trayer", TRAYER)
    wait_until(lambda: trayer.poll() is not None or any(
        window.resource == ("panel", "trayer") and x.viewable(window) for window in x.windows()),
        START_TIMEOUT, "trayer's panel")
    check(trayer.poll() is None, "trayer ended at start: " + session.stderr_of("trayer"))
    return trayer


def docked_icon(x, tray):
    """The tray's icon in trayer's panel, once it has a size and shows; None before."""
    check(tray.running(), "the tray ended: " + tray.describe())
    for window in x.tray_windows():
        in_panel = any(ancestor.resource == ("panel", "trayer") for ancestor in window.ancestors)
        if in_panel and window.width > 1 and window.height > 1 and x.viewable(window):
            return window
    return None


def open_icon_menu(x, icon, button):
    """Clicks the icon; returns the menu's window and its settled picture."""
    x.click(icon.centre(), button)
    x.wait_menu_open()
    # Out of the way, so that no entry is selected by the pointer.
    x.move_pointer((icon.x - 600, 700))
    return x.settled_window(x.open_menu)


def check_menu_shape(picture, what):
    shape = [band[0] for band in menu_bands(picture)]
    check(shape == MENU_SHAPE, f"{what}: the menu shows {shape}, not seven entries with two separators")


class XEmbedDesktop:
    def __init__(self, session, options, size=SCREEN_SIZE, monitors=(), **tray_env):
        self.session = session
        self.x = start_x_server(session, size, monitors)
        # Its own bus, with no StatusNotifierWatcher on it: Qt then docks the icon over XEmbed.
        start_session_bus(session)
        self.trayer = start_trayer(session, self.x)
        self.service = Service(session, options.service)
        self.tray = Tray(session, options.tray, **tray_env)
        wait_until(self.docked_icon, START_TIMEOUT, "the tray's icon to dock in trayer's panel")
        try:
            self.icon, self.screenshot = wait_until(self._icon_drawn, STEP_TIMEOUT,
                                                    "the docked icon to show something")
        except Failure:
            self.x.screenshot().save(session.artifact("icon-not-drawn.png"))
            raise

    def docked_icon(self):
        return docked_icon(self.x, self.tray)

    def _icon_drawn(self):
        # The panel lays its icons out again as they come: where the icon is
        # counts once it stays there.
        icon, screen = self.x.settled_window(self.docked_icon)
        # The panel's plain background alone would be one colour.
        return (icon, screen) if len(screen.of(icon).colours()) > 1 else None

    def send_capture_signal(self, identifier):
        subprocess.run(["dbus-send", "--session", "--type=signal", "/", f"{identifier}.capture.openMenu"],
                       env=self.session.env, check=True, timeout=30)

    def open_menu(self, button):
        """Clicks the icon; returns the menu's window and its settled picture."""
        return open_icon_menu(self.x, self.icon, button)

    def check_menu_at_icon(self, menu):
        # Beside the icon and not over it, so that a second click lands on the icon again.
        icon = self.icon
        check(menu.opens_beside(icon.x, icon.y, icon.width, icon.height),
              f"the menu {menu} did not open beside the icon {icon}")

    def close_menu(self):
        self.x.key("Escape")
        self.x.wait_menu_closed()

    def check_menu_reads(self, reference_binary, menu, picture, titles, what):
        """The menu's pixels against those of a plain QMenu with `titles` that Qt
        draws on the same screen: equal pixels, equal titles as the user reads them."""
        words = ["-" if title is SEPARATOR else title for title in titles]
        reference = self.session.start("reference-menu", [reference_binary, str(menu.x), str(menu.y), *words],
                                       stdin=subprocess.PIPE)
        try:
            wait_until(self._reference_window, STEP_TIMEOUT, "the reference menu to open")
            window, screen = self.x.settled_window(self._reference_window)
            expected = screen.of(window)
        finally:
            reference.stdin.close()
            reference.wait(timeout=STEP_TIMEOUT)
        if expected.pixels == picture.pixels:
            return
        picture.save(self.session.artifact(f"{what}-shown.png"))
        expected.save(self.session.artifact(f"{what}-expected.png"))
        check((expected.width, expected.height) == (picture.width, picture.height),
              f"{what}: the menu is {picture.width}x{picture.height}, a menu of {titles} "
              f"{expected.width}x{expected.height}")
        rows = expected.differing_rows(picture)
        entries = [title for title in titles if title is not SEPARATOR]
        text_bands = [band for band in menu_bands(expected) if band[0] == "entry"]
        differing = [title for title, (_, top, bottom) in zip(entries, text_bands)
                     if any(top <= row <= bottom for row in rows)]
        raise Failure(f"{what}: the menu does not read as expected; differing entries: {differing or rows}")

    def _reference_window(self):
        for window in self.x.windows():
            if window.resource and window.resource[0] == REFERENCE_MENU_RESOURCE_NAME and not window.ancestors \
                    and self.x.viewable(window):
                return window
        return None
