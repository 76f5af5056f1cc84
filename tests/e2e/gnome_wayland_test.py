"""The tray in GNOME Shell 43's Wayland session with the AppIndicator
extension: on Wayland itself (Qt's own choice there) and through XWayland
(QT_QPA_PLATFORM=xcb). The extension draws its own menu from the tray's
dbusmenu on a click and calls SecondaryActivate on a middle click, for which
the tray shows its own menu; so does capture mode."""

import sys
import time

from expected_menu import menu_titles
from gnome_wayland_desktop import GnomeWaylandDesktop
from harness import HEAVY, STEP_TIMEOUT, UNSANITIZED, Failure, check, run, wait_until
from screen_reading import Box, beside_panel, icons_on, top_bar
from wayland_test import HOLD_SECONDS, MENU_SHAPE, TICK, check_hold, check_stops_with_service, titles_of
from x_display import menu_bands, menu_on_screen

EXIT_AFTER_SERVICE_STOPS = 4.6
SHIELD_TOLERANCE = 24
# Where the pointer rests, away from the bar and from any menu.
ELSEWHERE = (400, 600)
# The clock in the middle of the top bar: a click there opens the shell's calendar and takes the focus.
CLOCK = (640, 16)


class Run:
    def __init__(self, session, options, **tray_env):
        self.session = session
        self.desktop = GnomeWaylandDesktop(session, options, MASKWELL_CAPTURE_MODE="1",
                                           MASKWELL_CAPTURE_MENU_SECONDS=f"{HOLD_SECONDS:g}", **tray_env)
        self.service = self.desktop.service
        self.bar = top_bar(self.desktop.x)
        self.find_icon()

    def shot(self, name, screen=None):
        (screen or self.desktop.screenshot()).save(self.session.artifact(f"{name}.png"))

    def below_bar(self, image):
        return image.crop(0, self.bar.height, image.width, image.height - self.bar.height)

    def find_icon(self):
        """The shield once, in the top bar; where, from the screenshot: the session's indicators move it."""
        def found():
            check(self.desktop.tray.running(), self.desktop.tray.describe())
            screen = self.desktop.screenshot()
            icons = icons_on(screen.crop(0, 0, screen.width, self.bar.height), SHIELD_TOLERANCE)
            return (icons, screen) if icons else None
        try:
            icons, screen = wait_until(found, STEP_TIMEOUT, "the shield in the top bar", 0.3)
        except Failure:
            self.shot("no-icon")
            raise
        self.shot("icon", screen)
        check(len(icons) == 1, f"the top bar shows {len(icons)} shields: {icons}")
        check(len(self.desktop.registered_items()) == 1, f"the watcher holds {self.desktop.registered_items()}")
        self.icon = icons[0]
        print(f"the icon {self.icon} in the top bar {self.bar}", flush=True)

    def wait_drawn(self, before, what):
        """Where something appeared below the bar since `before` (a picture of the part below the bar)."""
        def shown():
            rect = menu_on_screen(before, self.below_bar(self.desktop.screenshot()))
            return rect if rect and rect[2] > 100 and rect[3] > 100 else None
        wait_until(shown, STEP_TIMEOUT, what)
        screen = self.desktop.settled_screenshot()
        left, top, width, height = menu_on_screen(before, self.below_bar(screen))
        return Box(left, top + self.bar.height, width, height), screen

    def wait_gone(self, before, what, timeout=STEP_TIMEOUT):
        wait_until(lambda: not menu_on_screen(before, self.below_bar(self.desktop.screenshot())), timeout, what)

    def panel_menu(self):
        """A click on the icon: the extension's menu, the nine titles; Down and Return pause, once."""
        before = self.below_bar(self.desktop.settled_screenshot())
        for masking, post in ((True, "POST /tray/pause {}"), (False, "POST /tray/resume {}")):
            mark = self.service.log.mark()
            self.desktop.click(self.icon.centre())
            menu, screen = self.wait_drawn(before, "the extension to draw its menu")
            self.service.wait_for("GET /tray/status -", since=mark)
            if masking:
                self.shot("panel-menu", screen)
            check(beside_panel(menu, self.bar) and not menu.intersects(self.icon),
                  f"the extension's menu {menu} is not beside the bar {self.bar}")
            titles = titles_of(self.desktop.layout())
            check(titles == menu_titles(masking=masking), f"the extension reads {titles}")
            mark = self.service.log.mark()
            self.desktop.key("Down")
            self.desktop.key("Return")
            self.service.wait_for(post, since=mark)
            self.service.log.wait_for(lambda text: text == "GET /tray/status -", TICK + STEP_TIMEOUT, "a rebuild", mark)
            check(self.service.posts_since(mark) == [post], f"choosing posted {self.service.posts_since(mark)}")
            self.wait_gone(before, "the extension's menu to close")
        print(f"the extension's menu at {menu}: nine titles; each choice posted once", flush=True)

    def check_menu(self, menu, screen, what):
        shape = [band[0] for band in menu_bands(screen.crop(menu.x, menu.y, menu.width, menu.height))]
        check(shape == MENU_SHAPE, f"{what} showed {shape} at {menu}")
        check(menu.y >= self.bar.height, f"{what}: the menu {menu} covers the bar")
        check(menu.y <= self.bar.height + 4, f"{what}: the menu {menu} is not right under the bar")
        # Under the icon: the menu spans its column.
        check(menu.x <= self.icon.x + self.icon.width and menu.x + menu.width >= self.icon.x,
              f"{what}: the menu {menu} is far from the icon {self.icon}")


class XMenus:
    """The tray's own menu as an X pop-up: its window on XWayland."""

    # mutter tells XWayland nothing of a click on the shell, which takes no X window's focus.
    SEES_SHELL_CLICKS = False

    def __init__(self, r):
        self.r = r

    def wait_open(self, before, what):
        self.r.desktop.x.wait_menu_open()
        window, screen = self.r.desktop.x.settled_window(self.r.desktop.x.open_menu)
        return Box(window.x, window.y, window.width, window.height), screen

    def wait_closed(self, before, what, timeout=STEP_TIMEOUT):
        self.r.desktop.x.wait_menu_closed(timeout)


class WaylandMenus:
    """The tray's own menu as a Wayland pop-up, seen on the screen only."""

    SEES_SHELL_CLICKS = True

    def __init__(self, r):
        self.r = r

    def wait_open(self, before, what):
        return self.r.wait_drawn(before, what)

    def wait_closed(self, before, what, timeout=STEP_TIMEOUT):
        self.r.wait_gone(before, what, timeout)


def own_menu(r, menus, name, listed):
    """A middle click on the icon: the tray's own menu, beside the bar; it
    takes keys, closes on a choice by key or click, on Escape and on a click
    elsewhere, and reopens."""
    desktop, service = r.desktop, r.service
    desktop.move(ELSEWHERE)
    before = r.below_bar(desktop.settled_screenshot())

    def open_it(what):
        desktop.click(r.icon.centre(), 2)
        menu, screen = menus.wait_open(before, what)
        r.check_menu(menu, screen, what)
        return menu, screen

    def choose(post, pick):
        mark = service.log.mark()
        pick()
        service.wait_for(post, since=mark)
        menus.wait_closed(before, "the menu to close on a choice")
        service.log.wait_for(lambda text: text == "GET /tray/status -", TICK + STEP_TIMEOUT, "a rebuild", mark)
        check(service.posts_since(mark) == [post], f"the choice posted {service.posts_since(mark)}")

    menu, screen = open_it("a middle click")
    r.shot(f"{name}-activate", screen)
    print(f"a middle click showed the tray's own menu at {menu}", flush=True)
    listed(menu, "the open menu")
    choose("POST /tray/pause {}", lambda: (desktop.key("Down"), desktop.key("Return")))
    menu, screen = open_it("a middle click again")
    choose("POST /tray/resume {}", lambda: desktop.click(entry_points(menu, screen)[0]))
    menu, _ = open_it("a middle click for Escape")
    desktop.key("Escape")
    menus.wait_closed(before, "Escape to close the menu")
    menu, _ = open_it("a middle click for a click on the desktop")
    mark = service.log.mark()
    desktop.click(ELSEWHERE)
    menus.wait_closed(before, "a click on the desktop to close the menu")
    check(service.posts_since(mark) == [], f"a click on the desktop posted {service.posts_since(mark)}")
    if not menus.SEES_SHELL_CLICKS:
        return menu
    menu, _ = open_it("a middle click for a click on the shell")
    mark = service.log.mark()
    desktop.click(CLOCK)
    # The calendar opens below the clock, clear of the menu at the bar's right end.
    where = (menu.x, menu.y - r.bar.height, menu.width, menu.height)
    wait_until(lambda: r.below_bar(desktop.screenshot()).crop(*where).pixels == before.crop(*where).pixels,
               STEP_TIMEOUT, "a click on the clock to close the menu")
    desktop.key("Escape")
    menus.wait_closed(before, "the calendar to close")
    check(service.posts_since(mark) == [], f"a click elsewhere posted {service.posts_since(mark)}")
    return menu


def entry_points(menu, screen):
    """The middle of each entry of the menu on the screen, top to bottom."""
    bands = menu_bands(screen.crop(menu.x, menu.y, menu.width, menu.height))
    return [(menu.x + menu.width // 2, menu.y + (top + bottom) // 2) for kind, top, bottom in bands
            if kind == "entry"]


def capture(r, menus, name, listed):
    """The open-menu signal shows the menu beside the bar; it closes after the hold, twice."""
    desktop = r.desktop
    before = r.below_bar(desktop.settled_screenshot())
    for opening in (1, 2):
        sent = time.monotonic()
        desktop.send_capture_signal(desktop.session.options_identifier)
        menu, screen = menus.wait_open(before, f"capture {opening}")
        r.check_menu(menu, screen, f"capture {opening}")
        if opening == 1:
            r.shot(f"{name}-capture", screen)
            listed(menu, "the capture menu")
        menus.wait_closed(before, "the capture menu to close", HOLD_SECONDS + STEP_TIMEOUT)
        closed = time.monotonic() - sent
        check_hold(closed)
        print(f"capture {opening} showed the menu at {menu}; seen closed after {closed:.2f} s", flush=True)
    return menu


def scenario(name, menus_of, **tray_env):
    def run_gnome(session, options):
        started = time.monotonic()
        session.options_identifier = options.identifier
        r = Run(session, options, **tray_env)
        menus = menus_of(r)

        def listed(menu, what):
            windows, focused = r.desktop.tray_windows()
            print(f"{what}: the shell lists the tray's windows {windows}, focused {focused}", flush=True)
            if menus_of is XMenus:
                check(not windows and not focused, f"{what}: the shell lists the tray's {windows}, focused {focused}")
        r.panel_menu()
        clicked = own_menu(r, menus, name, listed)
        captured = capture(r, menus, name, listed)
        check_stops_with_service(r.desktop, EXIT_AFTER_SERVICE_STOPS)
        print(f"| GNOME Shell 43 | {name} | {clicked} | {captured} | {time.monotonic() - started:.0f} s |", flush=True)
    return run_gnome


if __name__ == "__main__":
    SCENARIOS = {
        "gnome-native": scenario("wayland", WaylandMenus),
        "gnome-xwayland": scenario("xcb", XMenus, QT_QPA_PLATFORM="xcb"),
    }
    # GNOME Shell takes several cores to start.
    sys.exit(run(SCENARIOS, dict.fromkeys(SCENARIOS, [UNSANITIZED, HEAVY])))
