"""The tray's own menu on the Wayland layouts people choose: a bar at the
bottom, the tray at a bar's left end, a bar on the second of two outputs
(sway with waybar, KDE Plasma, also at scale 2), Plasma's panel on the left
edge, GNOME Shell on two monitors and with its overview open. One desktop a
compositor, the layout changed inside it (waybar takes a configuration at a new start, swaymsg makes an output, plasmashell moves its panel by script); the
tray is started afresh for each layout, so that its capture before any click
is seen there."""

import json
import os
import subprocess
import sys
import time

from gnome_wayland_desktop import GnomeWaylandDesktop
from harness import HEAVY, STEP_TIMEOUT, UNSANITIZED, Tray, check, run, wait_until
from screen_reading import ICON_PIXELS, SHIELD_RGB, Box, clusters, icons_on
from virtual_pointer import BUTTON_LEFT, BUTTON_MIDDLE, KEY_ESC, VirtualPointer
from wayland_desktop import BAR_HEIGHT, ICON_SIZE, KdeDesktop, WaylandDesktop, read_ppm
from wayland_test import HOLD_SECONDS, MENU_SHAPE, TICK, check_hold, entry_points, wait_listening
from x_display import Image, menu_bands, menu_on_screen

OUTPUT = (1280, 800)
# How far from the bar a menu beside it may open: a border's width.
BESIDE_TOLERANCE = 2
SHIELD_TOLERANCE = 24
# How long the pointer stays on the icon after a click on it before it moves on.
POINTER_REST = 0.4
# GNOME Shell takes up to 0.6 s a screenshot: a longer hold there, so that two agree while it shows.
GNOME_HOLD_SECONDS = 4.0


def capture_env(hold):
    return {"MASKWELL_CAPTURE_MODE": "1", "MASKWELL_CAPTURE_MENU_SECONDS": f"{hold:g}"}


def check_held(closed, hold):
    """Seen closed a moment after the hold time, as check_hold for HOLD_SECONDS."""
    check_hold(closed - hold + HOLD_SECONDS)


def blended_icons(image, tolerance):
    """The shield where no pixel shows its exact colour: KWin's screenshot shows an output at
    scale 2 a point a pixel, each a blend of four."""
    points = [(x, y) for y in range(image.height) for x in range(image.width)
              if max(abs(a - b) for a, b in zip(image.pixel(x, y), SHIELD_RGB)) <= tolerance]
    if len(points) < ICON_PIXELS:
        return []
    boxes = []
    for x0, x1 in clusters([x for x, _ in points]):
        ys = [y for x, y in points if x0 <= x <= x1]
        boxes.append(Box(x0, min(ys), x1 - x0 + 1, max(ys) - min(ys) + 1))
    return boxes


class Bar:
    """Where a layout's bar is: its output (x, y, width, height) in the desktop's
    coordinates, its edge and how deep it reaches in."""

    def __init__(self, output, edge, depth):
        self.output, self.edge, self.depth = output, edge, depth

    def rect(self):
        """The bar itself, as wide as its output."""
        ox, oy, ow, oh = self.output
        return {"top": (ox, oy, ow, self.depth), "bottom": (ox, oy + oh - self.depth, ow, self.depth),
                "left": (ox, oy, self.depth, oh)}[self.edge]

    def horizontal(self):
        return self.edge in ("top", "bottom")

    def check_beside(self, rect, what, icon=None):
        """The menu on the bar's output, right beside the bar; across the icon's column (a side
        panel: its row) where `icon` is given, else at the bar's tray end."""
        x, y, width, height = rect
        ox, oy, ow, oh = self.output
        check(ox <= x and x + width <= ox + ow and oy <= y and y + height <= oy + oh,
              f"{what}: the menu at {rect} is not on the bar's output {self.output}")
        gap = {"top": y - (oy + self.depth), "bottom": oy + oh - self.depth - (y + height),
               "left": x - (ox + self.depth)}[self.edge]
        check(0 <= gap <= BESIDE_TOLERANCE, f"{what}: the menu at {rect} is not beside the {self.edge} bar "
                                            f"{self.depth} px deep on {self.output}")
        if icon:
            across = (x <= icon.x + icon.width and x + width >= icon.x) if self.horizontal() else \
                (y <= icon.y + icon.height and y + height >= icon.y)
            check(across, f"{what}: the menu at {rect} is not across the icon {icon}")
        elif self.horizontal():
            check(ox + ow - (x + width) <= BESIDE_TOLERANCE, f"{what}: the menu at {rect} is not at the bar's right end")
        else:
            check(oy + oh - (y + height) <= BESIDE_TOLERANCE, f"{what}: the menu at {rect} is not at the bar's bottom end")


class Layouts:
    """What the rows share: the desktop, how a click opens the tray's own menu there, how
    the desktop's view of the tray's windows is checked, and where the pointer rests."""

    def __init__(self, session, options, desktop, button, check_windows, park, hold=HOLD_SECONDS):
        self.session, self.options, self.desktop = session, options, desktop
        self.button, self.check_windows, self.park, self.hold = button, check_windows, park, hold
        self.rows = []

    def restart_tray(self, **env):
        desktop = self.desktop
        desktop.tray.process.terminate()
        desktop.tray.wait_exit(STEP_TIMEOUT)
        desktop.tray = Tray(self.session, self.options.tray, command=desktop.as_user, **capture_env(self.hold), **env)
        desktop.__dict__.pop("_menu", None)
        wait_until(lambda: len(desktop.registered_items()) == 1 and desktop._registered_item(), STEP_TIMEOUT,
                   "the new tray's item alone in the watcher")
        desktop.item = desktop._registered_item()
        wait_listening(desktop, self.options)

    def icon(self, name, within, blended=False):
        """The shield, once, inside `within` (x, y, width, height); `blended`: seen only in colours
        near its own."""
        def found():
            screen = self.desktop.screenshot()
            icons = (blended_icons if blended else icons_on)(screen.crop(*within), SHIELD_TOLERANCE)
            return (icons, screen) if icons else None
        try:
            icons, screen = wait_until(found, 60.0, f"the shield in the bar of {name}", 0.3)
        except Exception:
            self.desktop.screenshot().save(self.session.artifact(f"{name}-no-icon.png"))
            raise
        check(len(icons) == 1, f"{name}: {len(icons)} shields: {icons}")
        screen.save(self.session.artifact(f"{name}.png"))
        return Box(within[0] + icons[0].x, within[1] + icons[0].y, icons[0].width, icons[0].height)

    def picture(self, screen):
        """The screen but the bar, whose clock and lit icons change by themselves."""
        x, y, width, height = self.bar.rect()
        pixels = bytearray(screen.pixels)
        for row in range(max(0, y), min(screen.height, y + height)):
            start = (row * screen.width + max(0, x)) * 3
            end = (row * screen.width + min(screen.width, x + width)) * 3
            pixels[start:end] = bytes(end - start)
        return Image(screen.width, screen.height, bytes(pixels))

    def before(self):
        return self.picture(self.desktop.settled_screenshot())

    def wait_menu(self, before, bar, what, icon=None):
        def shown():
            rect = menu_on_screen(before, self.picture(self.desktop.screenshot()))
            return rect if rect and rect[2] > 100 and rect[3] > 100 else None
        wait_until(shown, STEP_TIMEOUT, f"{what} to show the menu")
        screen = self.desktop.settled_screenshot()
        rect = menu_on_screen(before, self.picture(screen))
        check(rect, f"{what}: the menu closed while it was looked at")
        self.check_windows(self.desktop, what)
        shape = [band[0] for band in menu_bands(screen.crop(*rect))]
        check(shape == MENU_SHAPE, f"{what} showed {shape} at {rect}")
        bar.check_beside(rect, what, icon)
        return rect, screen

    def wait_closed(self, before, timeout=STEP_TIMEOUT):
        try:
            wait_until(lambda: not menu_on_screen(before, self.picture(self.desktop.screenshot())), timeout,
                       "the menu to close")
        except Exception:
            self.desktop.screenshot().save(self.session.artifact("menu-not-closed.png"))
            raise
        self.check_windows(self.desktop, "the closed menu")

    def open_by_click(self, icon, before, bar, what):
        pointer = self.desktop.pointer()
        pointer.click(icon.centre(), self.button)
        time.sleep(POINTER_REST)
        pointer.move(self.park)
        return self.wait_menu(before, bar, what, icon)

    def row(self, name, bar, icon, elsewhere, escape, park=None):
        """One layout: capture before any click at the bar's tray end; a click on the icon beside
        the bar across the icon; one post per choice; Escape and a click elsewhere (on every
        output) close it; capture after the click across the icon, closed after the hold."""
        started = time.monotonic()
        desktop, service = self.desktop, self.desktop.service
        self.bar = bar
        # Where the pointer rests before the first capture: where a user works, maybe another output.
        desktop.pointer().move(park or self.park)
        first_before = self.before()
        desktop.pointer().move(self.park)
        before = self.before()
        desktop.pointer().move(park or self.park)
        sent = time.monotonic()
        desktop.send_capture_signal(self.options.identifier)
        first, screen = self.wait_menu(first_before, bar, f"{name}: capture before any click")
        screen.save(self.session.artifact(f"{name}-capture-before-click.png"))
        self.wait_closed(first_before, self.hold + STEP_TIMEOUT)
        check_held(time.monotonic() - sent, self.hold)
        desktop.pointer().move(self.park)

        clicked, screen = self.open_by_click(icon, before, bar, f"{name}: a click on the icon")
        screen.save(self.session.artifact(f"{name}-click.png"))
        # The first entry pauses or resumes, as the rows before left masking.
        mark = service.log.mark()
        desktop.pointer().click(entry_points(clicked, screen)[0])
        posted = wait_until(lambda: service.posts_since(mark), STEP_TIMEOUT, f"{name}: the first entry to post")
        service.log.wait_for(lambda text: text == "GET /tray/status -", TICK + STEP_TIMEOUT, "a rebuild", mark)
        posted = service.posts_since(mark)
        check(posted in (["POST /tray/pause {}"], ["POST /tray/resume {}"]),
              f"{name}: a click on the first entry posted {posted}")
        desktop.pointer().move(self.park)
        self.wait_closed(before)

        self.open_by_click(icon, before, bar, f"{name}: a click for Escape")
        typing = escape()
        self.wait_closed(before, 3.0)
        if typing:
            check(typing.poll() is None, f"{name}: the menu closed only when wtype's keyboard went")
            typing.wait(STEP_TIMEOUT)
        mark = service.log.mark()
        for point in elsewhere:
            self.open_by_click(icon, before, bar, f"{name}: a click for a click at {point}")
            desktop.pointer().click(point)
            desktop.pointer().move(self.park)
            self.wait_closed(before)

        sent = time.monotonic()
        desktop.send_capture_signal(self.options.identifier)
        captured, screen = self.wait_menu(before, bar, f"{name}: capture after the click", icon)
        screen.save(self.session.artifact(f"{name}-capture.png"))
        self.wait_closed(before, self.hold + STEP_TIMEOUT)
        check_held(time.monotonic() - sent, self.hold)
        check(service.posts_since(mark) == [], f"{name}: clicks elsewhere and capture posted {service.posts_since(mark)}")
        self.rows.append(f"| {name} | {icon} | {first[:2]} | {clicked[:2]} | {captured[:2]} | "
                         f"{time.monotonic() - started:.0f} s |")
        print(self.rows[-1], flush=True)

    def report(self):
        print("| layout | icon | capture before any click | after a click | capture after it | time |")
        for line in self.rows:
            print(line)


# sway: the layouts are waybar's configurations, and outputs swaymsg makes.
WAYBAR_BASE = {"layer": "top", "height": BAR_HEIGHT, "tray": {"icon-size": ICON_SIZE, "spacing": 8}}


class SwayLayouts(WaylandDesktop):
    def pointer(self):
        width = sum(output["rect"]["width"] for output in self.sway("get_outputs"))
        if getattr(self, "_pointer_width", None) != width:
            self._pointer = VirtualPointer(os.path.join(self.runtime, "wayland-1"), (width, OUTPUT[1]))
            self._pointer_width = width
        return self._pointer

    def screenshot(self):
        return read_ppm(self.run("grim", "-t", "ppm", "-").stdout)

    def restart_waybar(self, config):
        """waybar with another configuration. Its SIGUSR2 reload left the bar as it was here (0.9.17,
        headless), so it is started anew; the tray's item moves to the new watcher."""
        self._waybars = getattr(self, "_waybars", 0) + 1
        old = [process for name, process in self.session._processes if name.startswith("waybar")][-1]
        old.terminate()
        old.wait(STEP_TIMEOUT)
        path = self._write(f"waybar-{self._waybars}.json", json.dumps({**WAYBAR_BASE, **config}))
        waybar = self.start(f"waybar-{self._waybars}", ["waybar", "--config", path, "--style",
                                                        os.path.join(self.runtime, "waybar.css")])
        wait_until(lambda: waybar.poll() is not None or self._watcher_has_host(), STEP_TIMEOUT,
                   "the new waybar's tray to take the watcher's name")
        check(waybar.poll() is None, "waybar ended at start")


def check_sway_windows(desktop, what):
    check(not desktop.tray_views(), f"{what}: sway manages a window of the tray's: {desktop.tray_views()}")


def wtype_escape(desktop):
    """wtype's keyboard going takes the focus, which closes the menu too: Escape must do it first."""
    return desktop.start("wtype", ["wtype", "-s", "300", "-k", "Escape", "-s", "4000"])


def sway_bottom(desktop, layouts):
    desktop.restart_waybar({"position": "bottom", "modules-right": ["tray"]})
    layouts.restart_tray()
    icon = layouts.icon("sway-bottom", (0, OUTPUT[1] - BAR_HEIGHT, OUTPUT[0], BAR_HEIGHT))
    layouts.row("sway-bottom", Bar((0, 0, *OUTPUT), "bottom", BAR_HEIGHT), icon, [(OUTPUT[0] // 3, OUTPUT[1] // 3)],
                lambda: wtype_escape(desktop))


def sway_tray_left(desktop, layouts):
    desktop.restart_waybar({"position": "top", "modules-left": ["tray"]})
    layouts.restart_tray()
    icon = layouts.icon("sway-tray-left", (0, 0, OUTPUT[0] // 4, BAR_HEIGHT))
    layouts.row("sway-tray-left", Bar((0, 0, *OUTPUT), "top", BAR_HEIGHT), icon, [(OUTPUT[0] // 3, OUTPUT[1] // 3)],
                lambda: wtype_escape(desktop))


def sway_second_output(desktop, layouts):
    desktop.run("swaymsg", "create_output")
    second = [output["name"] for output in desktop.sway("get_outputs") if output["name"] != "HEADLESS-1"][0]
    desktop.run("swaymsg", "output", second, "resolution", f"{OUTPUT[0]}x{OUTPUT[1]}", "position", str(OUTPUT[0]), "0")
    desktop.restart_waybar({"position": "top", "modules-right": ["tray"], "output": second})
    layouts.restart_tray()
    icon = layouts.icon("sway-second-output", (2 * OUTPUT[0] - 160, 0, 160, BAR_HEIGHT))
    layouts.row("sway-second-output", Bar((OUTPUT[0], 0, *OUTPUT), "top", BAR_HEIGHT), icon,
                [(OUTPUT[0] // 3, OUTPUT[1] // 3), (OUTPUT[0] + OUTPUT[0] // 3, OUTPUT[1] // 3)],
                lambda: wtype_escape(desktop))


# In this order: the last one makes a second output.
SWAY_ROWS = [sway_bottom, sway_tray_left, sway_second_output]


# KDE Plasma: two outputs from the start; the panel moved by plasmashell's scripting.
class PlasmaLayouts(KdeDesktop):
    OUTPUTS = 2

    def screenshot(self):
        return read_ppm(self.run(self.options.kwin_screenshot).stdout)

    def plasma_script(self, script):
        self.busctl("call", "org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell", "evaluateScript", "s",
                    script)

    def panel(self):
        """Plasma's one panel as KWin places it: (x, y, width, height)."""
        def found():
            panels = [window for window in self.windows() if window["resourceClass"] == "org.kde.plasmashell"
                      and 0 < min(window["width"], window["height"]) < OUTPUT[1] // 4]
            return panels[0] if len(panels) == 1 else None
        window = wait_until(found, KdeDesktop.PANEL_TIMEOUT, "Plasma's one panel")
        return window["x"], window["y"], window["width"], window["height"]


def check_plasma_windows(desktop, what):
    listed = [view for view in desktop.tray_views() if view["normal"] and not view["skipTaskbar"]]
    check(not listed, f"{what}: the task manager lists the tray's {listed}")


def settle_panel(desktop, wanted, what):
    """Waits until Plasma's panel lies as `wanted` says (a predicate on its rectangle)."""
    return wait_until(lambda: (lambda panel: panel if wanted(panel) else None)(desktop.panel()), 30.0, what, 0.5)


# Clicks elsewhere: on each output's desktop.
PLASMA_ELSEWHERE = [(OUTPUT[0] // 2, OUTPUT[1] // 3), (OUTPUT[0] + OUTPUT[0] // 2, OUTPUT[1] // 3)]


def plasma_escape(desktop):
    desktop.pointer().key(KEY_ESC)


def plasma_two_outputs(desktop, layouts):
    x, y, width, height = settle_panel(desktop, lambda p: p[0] == 0 and p[1] + p[3] == OUTPUT[1],
                                       "the panel along the first output's bottom")
    layouts.restart_tray()
    icon = layouts.icon("plasma-two-outputs", (0, y, OUTPUT[0], height))
    # The pointer on the second output: KWin placed the pop-ups of a probe not on screen against it.
    layouts.row("plasma-two-outputs", Bar((0, 0, *OUTPUT), "bottom", height), icon, PLASMA_ELSEWHERE,
                lambda: plasma_escape(desktop), park=PLASMA_ELSEWHERE[1])


def plasma_left(desktop, layouts):
    desktop.plasma_script('panels()[0].location = "left"')
    x, y, width, height = settle_panel(desktop, lambda p: p[0] == 0 and p[3] == OUTPUT[1], "the panel on the left")
    layouts.restart_tray()
    icon = layouts.icon("plasma-left", (0, 0, width, OUTPUT[1]))
    layouts.row("plasma-left", Bar((0, 0, *OUTPUT), "left", width), icon, PLASMA_ELSEWHERE,
                lambda: plasma_escape(desktop))


def plasma_second_output(desktop, layouts):
    # A panel's screen cannot be set; a new one lands on the second output while the first
    # output's bottom edge is free (the old panel on the left).
    desktop.plasma_script('panels()[0].location = "left"; var panel = new Panel; '
                          'panel.addWidget("org.kde.plasma.systemtray"); panels()[0].remove();')
    x, y, width, height = settle_panel(desktop, lambda p: p[0] == OUTPUT[0] and p[1] + p[3] == OUTPUT[1],
                                       "the new panel along the second output's bottom")
    layouts.restart_tray()
    icon = layouts.icon("plasma-second-output", (OUTPUT[0], y, OUTPUT[0], height))
    layouts.row("plasma-second-output", Bar((OUTPUT[0], 0, *OUTPUT), "bottom", height), icon, PLASMA_ELSEWHERE,
                lambda: plasma_escape(desktop))


def plasma_second_output_scaled(desktop, layouts):
    """The panel's output at scale 2: 640x400 points, right of the first output."""
    desktop.run("kscreen-doctor", "output.Virtual-1.scale.2")
    second = (OUTPUT[0], 0, OUTPUT[0] // 2, OUTPUT[1] // 2)
    x, y, width, height = settle_panel(desktop, lambda p: p[0] == second[0] and p[1] + p[3] == second[3],
                                       "the panel along the scaled output's bottom")
    layouts.restart_tray()
    icon = layouts.icon("plasma-second-output-scale-2", (second[0], y, second[2], height), blended=True)
    layouts.row("plasma-second-output-scale-2", Bar(second, "bottom", height), icon,
                [PLASMA_ELSEWHERE[0], (second[0] + second[2] // 2, second[3] // 3)], lambda: plasma_escape(desktop),
                park=PLASMA_ELSEWHERE[0])


# In this order: a panel on the second output only from the third on.
PLASMA_ROWS = [plasma_two_outputs, plasma_left, plasma_second_output, plasma_second_output_scaled]


# GNOME Shell: two monitors, the top bar on the primary; the tray installed with its desktop entry.
class GnomeLayouts(GnomeWaylandDesktop):
    MONITORS = 2

    def __init__(self, session, options, **tray_env):
        self.options = options
        super().__init__(session, options, **tray_env)

    def data_folders(self):
        # The shell reads the applications' entries as it starts: the tray is installed first.
        check(self.options.build, "the build tree is not given (--build)")
        return [os.path.join(install_tray(self.options, self), "share")]

    def screenshot(self):
        path = os.path.join(self.runtime, "shot.png")
        self.command("shot", path)
        done = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, timeout=60, check=True)
        return Image(2 * OUTPUT[0], OUTPUT[1], done.stdout)

    def pointer(self):
        return self

    def click(self, point, button=BUTTON_LEFT):
        super().click(point, {BUTTON_LEFT: 1, BUTTON_MIDDLE: 2}.get(button, button))

    def move(self, point):
        # Relative motion only: first into the top-left corner, where the pointer stops.
        self.command("move", -8 * OUTPUT[0], -8 * OUTPUT[1])
        self.command("move", point[0], point[1])


def install_tray(options, desktop):
    """The tray installed with cmake --install into a prefix the desktop's user can read, and
    that prefix's data folder among the shell's."""
    prefix = os.path.join(desktop.runtime, "prefix")
    done = subprocess.run([options.cmake, "--install", options.build, "--prefix", prefix], capture_output=True,
                          timeout=120)
    check(done.returncode == 0, "cmake --install failed: " + done.stderr.decode(errors="replace"))
    subprocess.run(["chmod", "-R", "a+rX", prefix], check=True, timeout=30)
    return prefix


def gnome_windows(desktop, what):
    """mutter lists the anchor while the menu is open (no Wayland client can keep a window off
    its lists): only that one, and none once the menu is closed."""
    windows, _ = desktop.tray_windows()
    check(len(windows) <= 1, f"{what}: the shell lists the tray's {windows}")


GNOME_BAR = Bar((0, 0, *OUTPUT), "top", 32)


def set_overview(desktop, active):
    desktop.run("gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path", "/org/gnome/Shell",
                "--method", "org.freedesktop.DBus.Properties.Set", "org.gnome.Shell", "OverviewActive",
                "<true>" if active else "<false>")


def gnome_overview(desktop, layouts):
    """The overview open: no menu can show over it, and nothing is added to it."""
    layouts.bar = GNOME_BAR
    set_overview(desktop, True)
    time.sleep(1.5)
    before = layouts.before()
    desktop.send_capture_signal(layouts.options.identifier)
    time.sleep(1.0)
    windows, _ = desktop.tray_windows()
    overview = desktop.screenshot()
    overview.save(layouts.session.artifact("gnome-overview-capture.png"))
    check(not windows, f"capture in the overview: the shell lists the tray's {windows}")
    check(not menu_on_screen(before, layouts.picture(overview)), "capture in the overview changed what it shows")
    set_overview(desktop, False)
    time.sleep(GNOME_HOLD_SECONDS + 1.0)
    layouts.rows.append("| gnome-overview | - | nothing shown, no window listed | - | - | - |")
    print(layouts.rows[-1], flush=True)


def gnome_top_bar_name(desktop, layouts):
    """While the tray's own menu is open the top bar names it from its desktop entry."""
    layouts.bar = GNOME_BAR
    desktop.move(layouts.park)
    before = layouts.before()
    desktop.send_capture_signal(layouts.options.identifier)
    layouts.wait_menu(before, GNOME_BAR, "capture for the top bar's name")
    windows, _ = desktop.tray_windows()
    check(windows and all(window.get("app-id") == "maskwell-tray.desktop" for window in windows),
          f"the shell does not take the tray's windows for its desktop entry: {windows}")
    desktop.screenshot().crop(0, 0, OUTPUT[0] // 2, 32).save(layouts.session.artifact("gnome-top-bar-name.png"))
    layouts.wait_closed(before, GNOME_HOLD_SECONDS + STEP_TIMEOUT)
    print("the top bar names the open menu's anchor from the tray's desktop entry", flush=True)


def gnome_two_monitors(desktop, layouts):
    icon = layouts.icon("gnome-two-monitors", (OUTPUT[0] // 2, 0, OUTPUT[0] // 2, 32))
    layouts.row("gnome-two-monitors", GNOME_BAR, icon, [(400, 600)], lambda: desktop.key("Escape"))


# Captures before any click first: the two monitors' row checks one too.
GNOME_ROWS = [gnome_overview, gnome_top_bar_name, gnome_two_monitors]


def layouts_scenario(desktop_class, button, check_windows, park, rows, hold=HOLD_SECONDS):
    """One desktop, the rows `rows()` names run on it in turn, then their table."""
    def run_rows(session, options):
        desktop = desktop_class(session, options, **capture_env(hold))
        layouts = Layouts(session, options, desktop, button, check_windows, park, hold)
        wait_listening(desktop, options)
        for row in rows():
            row(desktop, layouts)
        layouts.report()
    return run_rows


if __name__ == "__main__":
    SCENARIOS = {
        "sway-layouts": layouts_scenario(SwayLayouts, BUTTON_MIDDLE, check_sway_windows,
                                         (OUTPUT[0] // 2, OUTPUT[1] // 2), lambda: SWAY_ROWS),
        "plasma-layouts": layouts_scenario(PlasmaLayouts, BUTTON_LEFT, check_plasma_windows,
                                           (OUTPUT[0] // 2, OUTPUT[1] // 3), lambda: PLASMA_ROWS),
        "gnome-layouts": layouts_scenario(GnomeLayouts, BUTTON_MIDDLE, gnome_windows, (400, 600), lambda: GNOME_ROWS,
                                          GNOME_HOLD_SECONDS),
    }
    sys.exit(run(SCENARIOS, {"sway-layouts": [UNSANITIZED], "plasma-layouts": [UNSANITIZED, HEAVY],
                             "gnome-layouts": [UNSANITIZED, HEAVY]}))
