"""The tray in a Wayland session: sway with waybar's tray module, the tray on
Wayland itself (Qt's own choice there) and through XWayland. waybar draws the
menu from the tray's dbusmenu; its pop-up takes no pointer input on a headless
output, so the test makes the calls waybar makes when it is clicked."""

import signal
import sys
import time

from expected_menu import SEPARATOR, menu_titles
from harness import HEAVY, STEP_TIMEOUT, UNSANITIZED, Failure, check, run, wait_until
from screen_reading import SHIELD_RGB
from wayland_desktop import BAR_HEIGHT, ICON_SIZE, SCREEN_SIZE, KdeDesktop, WaylandDesktop
from virtual_pointer import BUTTON_MIDDLE, KEY_DOWN, KEY_ENTER, KEY_ESC
from x_display import menu_bands, menu_on_screen

TICK = 3.0
# The next health probe (3 s) plus its time-out (1.5 s), and a little.
EXIT_AFTER_SERVICE_STOPS = 4.6
HOLD_SECONDS = 2.0
# The menu is seen closed by screenshots, a moment after it closed.
HOLD_TOLERANCE = (0.1, 1.5)
SHIELD_TOLERANCE = 24
# Where waybar's own click on the icon would land, in the bar at the right.
ICON_POINT = (SCREEN_SIZE[0] - 17, BAR_HEIGHT // 2)
# How long the pointer stays on the icon after a click on it before it moves on.
POINTER_REST = 0.4
# Where the pointer rests between clicks: sway draws it into the screenshots.
PARKED = (SCREEN_SIZE[0] // 2, SCREEN_SIZE[1] - 20)
# How far from the bar's tray end a menu beside it may open: a border's width.
BESIDE_TOLERANCE = 2
MENU_SHAPE = ["entry"] * 3 + ["separator"] + ["entry"] * 3 + ["separator"] + ["entry"]

def check_icon(desktop, name, bar=(SCREEN_SIZE[0] - 160, 0, 160, BAR_HEIGHT), timeout=STEP_TIMEOUT):
    """The shield, once, in the panel's tray at the right of the bar; returns its middle."""
    def shield_pixels():
        screen = desktop.screenshot()
        found = set()
        cropped = screen.crop(*bar)
        for y in range(cropped.height):
            for x in range(cropped.width):
                if max(abs(a - b) for a, b in zip(cropped.pixel(x, y), SHIELD_RGB)) <= SHIELD_TOLERANCE:
                    found.add((x, y))
        return (screen, found) if len({x for x, _ in found}) >= ICON_SIZE // 4 else None

    try:
        screen, found = wait_until(shield_pixels, timeout, "the shield's colours in the panel's tray")
    except Failure:
        desktop.screenshot().save(desktop.session.artifact(f"{name}-no-icon.png"))
        raise
    screen.save(desktop.session.artifact(f"{name}.png"))
    columns = sorted({x for x, _ in found})
    rows = sorted({y for _, y in found})
    icons = 1 + sum(1 for left, right in zip(columns, columns[1:]) if right - left > 4)
    check(icons == 1 and columns[-1] - columns[0] <= ICON_SIZE + 2,
          f"the shield's colours in the bar span columns {columns}: {icons} icons, not one")
    items = desktop.registered_items()
    check(len(items) == 1, f"the panel's watcher holds {items}, not one item")
    return bar[0] + (columns[0] + columns[-1]) // 2, bar[1] + (rows[0] + rows[-1]) // 2


def titles_of(layout):
    return [SEPARATOR if properties.get("type") == "separator" else properties.get("label")
            for _, properties in layout]


def open_like_waybar(desktop):
    """waybar's opening: announce it, read the menu and each entry; it reports neither opening nor closing."""
    mark = desktop.service.log.mark()
    desktop.about_to_show()
    desktop.service.wait_for("GET /tray/status -", since=mark)
    layout = desktop.layout()
    properties = desktop.group_properties([entry_id for entry_id, _ in layout])
    check(titles_of(sorted(properties.items())) == titles_of(layout),
          f"the entries' properties {properties} differ from the layout {layout}")
    return layout


def check_choices(desktop):
    """Nine titles; "Pause Masking" posts once; the next opening reads "Resume Masking"."""
    service = desktop.service
    layout = open_like_waybar(desktop)
    check(titles_of(layout) == menu_titles(), f"waybar reads the menu {titles_of(layout)}")
    for title, post in (("Pause Masking", "POST /tray/pause {}"), ("Resume Masking", "POST /tray/resume {}")):
        check(layout[0][1].get("label") == title, f"the first entry reads {layout[0][1].get('label')!r}, not {title!r}")
        mark = service.log.mark()
        desktop.click_entry(layout[0][0])
        service.wait_for(post, since=mark)
        # A tick's rebuild comes between: nothing more may be posted meanwhile.
        service.log.wait_for(lambda text: text == "GET /tray/status -", TICK + STEP_TIMEOUT, "a rebuild", mark)
        check(service.posts_since(mark) == [post], f"choosing {title!r} posted {service.posts_since(mark)}")
        layout = open_like_waybar(desktop)
    check(titles_of(layout) == menu_titles(), f"after resuming waybar reads {titles_of(layout)}")
    print("the panel read the nine titles; each choice posted once; the titles followed the service")


def check_no_window(desktop, what):
    """The tray shows no window of its own: at most the clear anchor, floating and tiny."""
    views = desktop.tray_views()
    for floating, _, rect, _ in views:
        check(floating and rect["width"] <= 10 and rect["height"] <= 10,
              f"{what}: the tray shows a window {rect} ({'floating' if floating else 'tiled'})")
    return views


class PanelPlace:
    """Where a desktop's panel lies, and so where the tray's menu must open: beside
    the panel at its tray end (a horizontal panel's right end). `watched`: the
    part of the screen (x, y, width, height) a menu is looked for in."""

    def __init__(self, edge, thickness, watched=(0, 0, *SCREEN_SIZE)):
        check(edge in ("top", "bottom"), f"no panel along the {edge} edge yet")
        self.edge, self.thickness, self.watched = edge, thickness, watched

    def picture(self, screen):
        return screen.crop(*self.watched)

    def check_beside(self, rect, what):
        x, y, width, height = rect
        if self.edge == "top":
            check(y >= self.thickness, f"{what}: the menu at {rect} covers the bar")
            gap, side = y - self.thickness, f"under y {self.thickness}"
        else:
            inner = SCREEN_SIZE[1] - self.thickness
            check(y + height <= inner, f"{what}: the menu at {rect} covers the panel")
            gap, side = inner - (y + height), f"above y {inner}"
        check(gap <= BESIDE_TOLERANCE and SCREEN_SIZE[0] - (x + width) <= BESIDE_TOLERANCE,
              f"{what}: the menu at {rect} is not beside the panel's tray end ({side}, flush right)")


# sway's bar, waybar, along the top.
SWAY_BAR = PanelPlace("top", BAR_HEIGHT)


class Steps:
    """The steps every scenario takes on one desktop: where its panel is, and how the
    desktop's own view of the tray's windows is checked while a menu shows and after."""

    def __init__(self, desktop, place, check_open, check_closed):
        self.desktop, self.place = desktop, place
        self._check_open, self._check_closed = check_open, check_closed

    def before(self):
        """The watched part of the screen with no menu, the pointer parked off it."""
        return self.place.picture(self.desktop.settled_screenshot())

    def wait_menu(self, before, what):
        """The nine entries beside the panel's tray end: where on the screen, and the screen."""
        def shown():
            rect = menu_on_screen(before, self.place.picture(self.desktop.screenshot()))
            return rect if rect and rect[2] > 100 and rect[3] > 100 else None
        wait_until(shown, STEP_TIMEOUT, f"{what} to show the menu")
        screen = self.desktop.settled_screenshot()
        left, top = self.place.watched[:2]
        x, y, width, height = menu_on_screen(before, self.place.picture(screen))
        rect = (left + x, top + y, width, height)
        self._check_open(self.desktop, what)
        shape = [band[0] for band in menu_bands(screen.crop(*rect))]
        check(shape == MENU_SHAPE, f"{what} showed {shape} at {rect}")
        self.place.check_beside(rect, what)
        return rect, screen

    def wait_menu_closed(self, before, timeout=STEP_TIMEOUT):
        try:
            wait_until(lambda: not menu_on_screen(before, self.place.picture(self.desktop.screenshot())), timeout,
                       "the menu to close")
        except Failure:
            self.desktop.screenshot().save(self.desktop.session.artifact("menu-not-closed.png"))
            raise
        self._check_closed(self.desktop, "the closed menu")


def check_on_wayland(desktop, what):
    views = check_no_window(desktop, what)
    check(all(shell == "xdg_shell" for _, _, _, shell in views), f"{what}: the tray is not on Wayland: {views}")


def check_gone(desktop, what):
    check_no_window(desktop, what)
    check(not desktop.tray_views(), f"the anchor stays: {desktop.tray_views()}")


def sway_steps(desktop):
    return Steps(desktop, SWAY_BAR, check_on_wayland, check_gone)


def check_hold(closed):
    low, high = HOLD_SECONDS - HOLD_TOLERANCE[0], HOLD_SECONDS + HOLD_TOLERANCE[1]
    check(low <= closed <= high, f"the menu closed {closed:.2f} s after the signal, not after {HOLD_SECONDS:g} s")


def check_stops_with_service(desktop, bound):
    service = desktop.service
    health, _, _ = service.wait_for("GET /health -", since=service.log.mark(), timeout=TICK + STEP_TIMEOUT)
    service.wait_for("GET /tray/status -", since=health)
    return stop_service(desktop, bound)


def stop_service(desktop, bound):
    service = desktop.service
    check(desktop.tray.running(), "the tray ended while the service answered")
    service.process.send_signal(signal.SIGKILL)
    stopped = time.monotonic()
    service.process.wait()
    status, ended = desktop.tray.wait_exit(30.0)
    print(f"the tray ended {ended - stopped:.2f} s after the service stopped (bound {bound:g} s)")
    check(status == 0, f"the tray ended with status {status} once the service stopped")
    check(ended - stopped <= bound, f"the tray ended {ended - stopped:.2f} s after the service stopped, later than {bound:g} s")


def entry_points(rect, screen):
    """The middle of each entry of a menu on the screen, top to bottom; a
    band lower than a line of text is the edge of a rounded corner."""
    x, y, width, height = rect
    bands = menu_bands(screen.crop(x, y, width, height))
    return [(x + width // 2, y + (top + bottom) // 2) for kind, top, bottom in bands
            if kind == "entry" and bottom - top >= 7]


def click_and_wait_post(desktop, point, post, what):
    mark = desktop.service.log.mark()
    desktop.pointer().click(point)
    desktop.service.wait_for(post, since=mark)
    desktop.service.log.wait_for(lambda text: text == "GET /tray/status -", TICK + 20 + STEP_TIMEOUT, "a rebuild",
                                 mark)
    check(desktop.service.posts_since(mark) == [post], f"{what} posted {desktop.service.posts_since(mark)}")


def open_by_middle_click(steps, artifact):
    """A real middle click on the icon, for which waybar calls SecondaryActivate: the screen before,
    and where the tray's own menu shows."""
    desktop = steps.desktop
    desktop.pointer().move(PARKED)
    before = steps.before()
    desktop.pointer().click(ICON_POINT, BUTTON_MIDDLE)
    # A hand rests on the icon a moment after its click: the tray is told where the pointer is.
    time.sleep(POINTER_REST)
    desktop.pointer().move(PARKED)
    rect, screen = steps.wait_menu(before, "a middle click")
    screen.save(desktop.session.artifact(artifact))
    print(f"a middle click on the icon showed the menu at {rect}")
    return before, rect, screen


def check_clicks_elsewhere(steps, before, icon, park, elsewhere):
    """Opened by the panel's Activate, the menu closes on a click at each (where, point) of
    `elsewhere`; the pointer then rests at `park`."""
    desktop = steps.desktop
    for where, point in elsewhere:
        desktop.item_call("Activate", *icon)
        steps.wait_menu(before, f"Activate for a click on {where}")
        desktop.pointer().click(point)
        desktop.pointer().move(park)
        steps.wait_menu_closed(before)
        print(f"a click on {where} closed the menu", flush=True)


def check_capture_twice(steps, options, before, artifact):
    """The open-menu signal shows the menu beside the panel, closed after the hold time; the second
    time too, with whatever the first left behind (an anchor hidden, a pop-up gone)."""
    desktop = steps.desktop
    for opening in (1, 2):
        sent = time.monotonic()
        desktop.send_capture_signal(options.identifier)
        rect, screen = steps.wait_menu(before, f"capture {opening}")
        opened = time.monotonic()
        if opening == 1:
            screen.save(desktop.session.artifact(artifact))
        steps.wait_menu_closed(before, HOLD_SECONDS + STEP_TIMEOUT)
        closed = time.monotonic() - sent
        check_hold(closed)
        print(f"capture showed the menu at {rect} {opened - sent:.2f} s after the signal; seen closed after {closed:.2f} s")


def native(session, options):
    desktop = WaylandDesktop(session, options)
    steps = sway_steps(desktop)
    check_icon(desktop, "waybar-native")
    check_choices(desktop)

    # A real click on the icon: waybar draws the menu itself; a click on its
    # first entry posts once.
    desktop.pointer().move(PARKED)
    before = desktop.settled_screenshot()
    desktop.pointer().click(ICON_POINT)
    desktop.pointer().move(PARKED)
    wait_until(lambda: menu_on_screen(before, desktop.screenshot()), STEP_TIMEOUT, "waybar to draw the menu")
    screen = desktop.settled_screenshot()
    rect = menu_on_screen(before, screen)
    screen.save(session.artifact("waybar-native-menu.png"))
    entries = entry_points(rect, screen)
    check(len(entries) == 7, f"waybar's menu at {rect} shows {len(entries)} entries, not 7")
    check_no_window(desktop, "waybar's menu")
    click_and_wait_post(desktop, entries[0], "POST /tray/pause {}", "a click on waybar's first entry")

    # A middle click, for which waybar calls SecondaryActivate, opens the
    # tray's own menu, as a pop-up sway places, never a tiled window or over the bar.
    before, rect, screen = open_by_middle_click(steps, "wayland-native-activate.png")
    first = entry_points(rect, screen)[0]
    desktop.pointer().move((first[0], first[1] + 30))
    click_and_wait_post(desktop, first, "POST /tray/resume {}", "a click on the tray's own first entry")
    desktop.pointer().move(PARKED)
    steps.wait_menu_closed(before)

    # So does a panel's Activate. Keys reach the menu: Escape closes it, Down and Return choose the first
    # entry. wtype's keyboard exists while wtype runs, and its going takes the
    # focus away, which closes the menu too: Escape must do it first. Each
    # run waits for the keyboard to be known before it types.
    desktop.item_call("Activate", *ICON_POINT)
    steps.wait_menu(before, "Activate for Escape")
    typing = desktop.start("wtype", ["wtype", "-s", "300", "-k", "Escape", "-s", "4000"])
    steps.wait_menu_closed(before, 3.0)
    check(typing.poll() is None, "the menu closed only when wtype's keyboard went")
    typing.wait(STEP_TIMEOUT)
    desktop.item_call("Activate", *ICON_POINT)
    steps.wait_menu(before, "Activate for Return")
    mark = desktop.service.log.mark()
    desktop.run("wtype", "-s", "300", "-k", "Down", "-s", "200", "-k", "Return")
    desktop.service.wait_for("POST /tray/pause {}", since=mark)
    steps.wait_menu_closed(before)
    check(desktop.service.posts_since(mark) == ["POST /tray/pause {}"],
          f"Down and Return posted {desktop.service.posts_since(mark)}")

    # A click elsewhere closes it, on the desktop as on the bar, and chooses nothing.
    mark = desktop.service.log.mark()
    check_clicks_elsewhere(steps, before, ICON_POINT, PARKED,
                           [("the desktop", PARKED), ("the bar", (SCREEN_SIZE[0] // 3, BAR_HEIGHT // 2))])
    check(desktop.service.posts_since(mark) == [], f"clicks elsewhere posted {desktop.service.posts_since(mark)}")

    check_stops_with_service(desktop, EXIT_AFTER_SERVICE_STOPS)


def native_scaled(session, options):
    """On an output of scale 2 the tray's own menu opens where it does at scale 1, beside the bar at
    its tray end; a click on an entry chooses it, and in capture mode it closes after the hold."""
    desktop = WaylandDesktop(session, options, scale=2, MASKWELL_CAPTURE_MODE="1",
                             MASKWELL_CAPTURE_MENU_SECONDS=f"{HOLD_SECONDS:g}")
    steps = sway_steps(desktop)
    check_icon(desktop, "waybar-scaled")
    before, rect, screen = open_by_middle_click(steps, "wayland-scaled-activate.png")
    first = entry_points(rect, screen)[0]
    click_and_wait_post(desktop, first, "POST /tray/pause {}", "a click on the tray's own first entry")
    desktop.pointer().move(PARKED)
    steps.wait_menu_closed(before)

    wait_listening(desktop, options)
    mark = desktop.service.log.mark()
    sent = time.monotonic()
    desktop.send_capture_signal(options.identifier)
    rect, screen = steps.wait_menu(before, "capture")
    screen.save(session.artifact("wayland-scaled-capture.png"))
    steps.wait_menu_closed(before, HOLD_SECONDS + STEP_TIMEOUT)
    closed = time.monotonic() - sent
    check_hold(closed)
    print(f"capture showed the menu at {rect}; seen closed after {closed:.2f} s")
    check(desktop.service.posts_since(mark) == [], f"capture posted {desktop.service.posts_since(mark)}")


def wait_listening(desktop, options):
    wait_until(lambda: desktop.listens_for_capture(options.identifier), STEP_TIMEOUT,
               "the tray to listen for the open-menu signal")


def native_capture(session, options):
    desktop = WaylandDesktop(session, options, MASKWELL_CAPTURE_MODE="1",
                             MASKWELL_CAPTURE_MENU_SECONDS=f"{HOLD_SECONDS:g}")
    steps = sway_steps(desktop)
    check_icon(desktop, "waybar-native-capture")
    wait_listening(desktop, options)
    check_capture_twice(steps, options, steps.before(), "wayland-native-capture.png")
    check(desktop.service.posts_since(0) == [], f"capture posted {desktop.service.posts_since(0)}")
    check(desktop.tray.running(), "the tray ended in capture mode")


def silent_panel(session, options):
    """waybar reports no opening or closing: right after its opening, the
    service stops; the tray may wait one tick more than otherwise."""
    desktop = WaylandDesktop(session, options)
    service = desktop.service
    health, _, _ = service.wait_for("GET /health -")
    service.wait_for("GET /tray/status -", since=health)
    open_like_waybar(desktop)
    stop_service(desktop, EXIT_AFTER_SERVICE_STOPS + TICK)


def xwayland_menu(desktop):
    return desktop.x.open_menu()


def xwayland(session, options):
    desktop = WaylandDesktop(session, options, xwayland=True)
    check_icon(desktop, "waybar-xwayland")
    check_choices(desktop)

    desktop.item_call("Activate", *ICON_POINT)
    menu = desktop.x.wait_menu_open()
    menu, _ = desktop.x.settled_window(lambda: xwayland_menu(desktop))
    check(not desktop.tray_views(), f"the tray shows a window sway manages: {desktop.tray_views()}")
    shape = [band[0] for band in menu_bands(desktop.x.window_image(menu))]
    check(shape == MENU_SHAPE, f"Activate showed {shape}")
    desktop.settled_screenshot().save(session.artifact("wayland-xwayland-activate.png"))
    print(f"Activate{ICON_POINT} showed the menu at {menu}")
    # sway draws XWayland's pop-ups beneath a layer-shell bar.
    SWAY_BAR.check_beside((menu.x, menu.y, menu.width, menu.height), "Activate")
    desktop.x.key("Escape")
    desktop.x.wait_menu_closed()

    check_stops_with_service(desktop, EXIT_AFTER_SERVICE_STOPS)


def xwayland_capture(session, options, scale=1):
    desktop = WaylandDesktop(session, options, xwayland=True, scale=scale, MASKWELL_CAPTURE_MODE="1",
                             MASKWELL_CAPTURE_MENU_SECONDS=f"{HOLD_SECONDS:g}")
    check_icon(desktop, "waybar-xwayland-capture")
    wait_listening(desktop, options)
    sent = time.monotonic()
    desktop.send_capture_signal(options.identifier)
    desktop.x.wait_menu_open()
    menu, _ = desktop.x.settled_window(lambda: xwayland_menu(desktop))
    shape = [band[0] for band in menu_bands(desktop.x.window_image(menu))]
    check(shape == MENU_SHAPE, f"capture showed {shape}")
    check(not desktop.tray_views(), f"the tray shows a window sway manages: {desktop.tray_views()}")
    SWAY_BAR.check_beside((menu.x, menu.y, menu.width, menu.height), "capture")
    desktop.settled_screenshot().save(session.artifact("wayland-xwayland-capture.png"))
    desktop.x.wait_menu_closed(HOLD_SECONDS + STEP_TIMEOUT)
    closed = time.monotonic() - sent
    check_hold(closed)
    check(desktop.service.posts_since(0) == [], f"capture posted {desktop.service.posts_since(0)}")
    print(f"capture showed the menu at {menu}; seen closed after {closed:.2f} s")


def plasma_panel(desktop):
    """Plasma's panel as KWin places it: a window of plasmashell's along an edge."""
    def panel():
        panels = [window for window in desktop.windows() if window["resourceClass"] == "org.kde.plasmashell"
                  and 0 < window["height"] < SCREEN_SIZE[1] // 4]
        return panels[0] if len(panels) == 1 else None
    found = wait_until(panel, KdeDesktop.PANEL_TIMEOUT, "plasmashell's panel")
    check(found["y"] + found["height"] == SCREEN_SIZE[1] and found["width"] == SCREEN_SIZE[0],
          f"Plasma's panel is not along the bottom: {found}")
    return found["y"]


def check_not_in_task_manager(desktop, what):
    """The tray's windows as KWin sees them: none is a normal window the task manager lists."""
    views = desktop.tray_views()
    listed = [view for view in views if view["normal"] and not view["skipTaskbar"]]
    check(not listed, f"{what}: the task manager lists the tray's {listed}")
    return views


def plasma_steps(desktop, panel_top):
    """Plasma's panel along the bottom; a menu is looked for above it, where the panel's own
    changes (the icon lit under the pointer) are not seen."""
    place = PanelPlace("bottom", SCREEN_SIZE[1] - panel_top, watched=(0, 0, SCREEN_SIZE[0], panel_top))
    return Steps(desktop, place, check_not_in_task_manager, check_not_in_task_manager)


def plasma(session, options, xwayland, scale=1):
    """KDE Plasma's Wayland session with capture mode on: one desktop for the
    clicks, keys and capture, since it takes half a minute to start."""
    platform = "xwayland" if xwayland else "native"
    desktop = KdeDesktop(session, options, xwayland=xwayland, scale=scale, MASKWELL_CAPTURE_MODE="1",
                         MASKWELL_CAPTURE_MENU_SECONDS=f"{HOLD_SECONDS:g}")
    panel_top = plasma_panel(desktop)
    icon = check_icon(desktop, f"plasma-{platform}",
                      bar=(SCREEN_SIZE[0] - 300, panel_top, 300, SCREEN_SIZE[1] - panel_top), timeout=60.0)
    check_choices(desktop)
    service = desktop.service
    park = (SCREEN_SIZE[0] // 2, SCREEN_SIZE[1] // 3)
    pointer = desktop.pointer()
    pointer.move(park)
    steps = plasma_steps(desktop, panel_top)
    before = steps.before()

    # Capture before any click, with no point to tell the panel's edge: beside the panel all the same.
    desktop.send_capture_signal(options.identifier)
    rect, _ = steps.wait_menu(before, "capture before any click")
    steps.wait_menu_closed(before, HOLD_SECONDS + STEP_TIMEOUT)
    print(f"capture before any click showed the menu at {rect}")

    # Plasma calls Activate on a left click: the tray's own menu, beside the panel's tray.
    pointer.click(icon)
    pointer.move(park)
    rect, screen = steps.wait_menu(before, "a left click on the icon")
    screen.save(session.artifact(f"plasma-{platform}-activate.png"))
    print(f"a left click on the icon at {icon} showed the menu at {rect}")
    click_and_wait_post(desktop, entry_points(rect, screen)[0], "POST /tray/pause {}",
                        "a click on the tray's own first entry")
    pointer.move(park)
    steps.wait_menu_closed(before)

    # Keys, typed on KWin's own keyboard: Escape closes it; Down and Return choose the first entry.
    desktop.item_call("Activate", *icon)
    steps.wait_menu(before, "Activate for Escape")
    pointer.key(KEY_ESC)
    steps.wait_menu_closed(before)
    desktop.item_call("Activate", *icon)
    steps.wait_menu(before, "Activate for Return")
    mark = service.log.mark()
    pointer.key(KEY_DOWN)
    pointer.key(KEY_ENTER)
    service.wait_for("POST /tray/resume {}", since=mark)
    steps.wait_menu_closed(before)
    check(service.posts_since(mark) == ["POST /tray/resume {}"], f"Down and Return posted {service.posts_since(mark)}")

    # A click elsewhere, on the desktop or on the panel, closes it and chooses nothing. KWin
    # tells XWayland nothing of a click on the panel, which takes no X window's focus.
    mark = service.log.mark()
    elsewhere = [("the desktop", park)] + ([] if xwayland else [("the panel", (SCREEN_SIZE[0] // 2, panel_top + 20))])
    check_clicks_elsewhere(steps, before, icon, park, elsewhere)

    # Capture: beside the panel's tray too, closed after the hold time, twice.
    check_capture_twice(steps, options, before, f"plasma-{platform}-capture.png")
    check(service.posts_since(mark) == [], f"a click elsewhere and capture posted {service.posts_since(mark)}")

    check_stops_with_service(desktop, EXIT_AFTER_SERVICE_STOPS)


if __name__ == "__main__":
    SCENARIOS = {
        "native": native, "native-scaled": native_scaled, "native-capture": native_capture, "silent-panel": silent_panel,
        "xwayland": xwayland, "xwayland-capture": xwayland_capture,
        "xwayland-scaled": lambda session, options: xwayland_capture(session, options, scale=2),
        "plasma-native": lambda session, options: plasma(session, options, xwayland=False),
        "plasma-xwayland": lambda session, options: plasma(session, options, xwayland=True),
        "plasma-scaled": lambda session, options: plasma(session, options, xwayland=False, scale=2),
    }
    # plasmashell, KWin and its XWayland take several cores to start.
    sys.exit(run(SCENARIOS, {name: [UNSANITIZED, HEAVY] if name.startswith("plasma") else [UNSANITIZED]
                             for name in SCENARIOS}))
