"""The tray docked in an XEmbed panel (trayer), clicked and driven with the
keyboard as a user would; what it did is read from the screen and from what
the stand-in service received."""

import os
import signal
import sys
import time

from expected_menu import menu_titles
from harness import STEP_TIMEOUT, check, run, wait_until
from x_display import menu_bands
from xembed_desktop import XEmbedDesktop, check_menu_shape

# The tray ends 0.3 s after it posts "/tray/quit". It posts once the key has
# chosen the entry, and the service hears it a moment after it is posted; on a
# loaded machine that moment can take a while.
QUIT_DELAY = 0.3
KEY_TOLERANCE = 0.05
QUIT_LATENESS_TOLERANCE = 1.0
TICK = 3.0
# The next health probe (3 s) plus its time-out (1.5 s), and a little.
EXIT_AFTER_SERVICE_STOPS = 4.6


def wait_tick(service):
    service.wait_for("GET /health -", timeout=TICK + STEP_TIMEOUT, since=service.log.mark())


def entry_rows(picture):
    return [band for band in menu_bands(picture) if band[0] == "entry"]


def choose_with_keys(desktop, menu, picture, key, entry):
    """Presses `key`, sees that it selected `entry` (0-based), then presses
    Return; returns the moment before Return."""
    rows = entry_rows(picture)
    top, bottom = rows[entry][1], rows[entry][2]

    def selected_entry():
        now = desktop.x.screenshot().of(menu)
        highlights = [band for band in menu_bands(now) if band[0] == "highlight"]
        return highlights[0] if highlights else None

    desktop.x.key(key)
    highlight = wait_until(selected_entry, STEP_TIMEOUT, f"'{key}' to select an entry")
    check(highlight[1] <= top and bottom <= highlight[2],
          f"'{key}' selected the row at y {highlight[1]}..{highlight[2]}, not entry {entry + 1} at {top}..{bottom}")
    before_return = time.monotonic()
    desktop.x.key("Return")
    desktop.x.wait_menu_closed()
    return before_return


def save_docs_picture(desktop, options, menu, screen):
    """The open menu beside its icon, for the documentation when asked for."""
    margin = 24
    left = max(0, menu.x - margin)
    picture = screen.crop(left, 0, screen.width - left, menu.y + menu.height + margin)
    picture.save(desktop.session.artifact("menu-for-docs.png"))
    if os.environ.get("MASKWELL_UPDATE_DOCS") == "1" and options.docs:
        os.makedirs(options.docs, exist_ok=True)
        picture.save(os.path.join(options.docs, "menu.png"))


def menu(session, options):
    desktop = XEmbedDesktop(session, options)
    service = desktop.service
    desktop.screenshot.save(session.artifact("docked.png"))

    # Left click: the nine entries, at the icon.
    mark = service.log.mark()
    menu_window, screen = desktop.open_menu(1)
    screen.save(session.artifact("menu-left-click.png"))
    shown = screen.of(menu_window)
    check_menu_shape(shown, "left click")
    desktop.check_menu_at_icon(menu_window)
    service.wait_for("GET /tray/status -", since=mark)
    save_docs_picture(desktop, options, menu_window, screen)
    desktop.close_menu()
    desktop.check_menu_reads(options.reference_menu, menu_window, shown, menu_titles(), "left-click")
    check(service.posts_since(mark) == [], f"opening and closing the menu posted {service.posts_since(mark)}")

    # Right click: the same menu.
    menu_window, screen = desktop.open_menu(3)
    screen.save(session.artifact("menu-right-click.png"))
    check(screen.of(menu_window).pixels == shown.pixels, "a right click shows another menu than a left click")
    desktop.close_menu()

    # The first entry, chosen with the keyboard, pauses masking. Right after a
    # tick, so that the title seen on opening again comes from the rebuild that
    # precedes every opening.
    wait_tick(service)
    menu_window, screen = desktop.open_menu(1)
    mark = service.log.mark()
    choose_with_keys(desktop, menu_window, screen.of(menu_window), "Down", 0)
    service.wait_for("POST /tray/pause {}", since=mark)

    # Opened again, the menu reads "Resume Masking" first.
    menu_window, screen = desktop.open_menu(1)
    screen.save(session.artifact("menu-after-pause.png"))
    desktop.close_menu()
    desktop.check_menu_reads(options.reference_menu, menu_window, screen.of(menu_window),
                             menu_titles(masking=False), "after-pause")
    check(service.posts_since(mark) == ["POST /tray/pause {}"], f"posted {service.posts_since(mark)}")

    # The last entry quits: the service hears it, the tray ends about 0.3 s later.
    # Right after a tick, so that no tick held back by the open menu probes the
    # service, which stops on "/tray/quit", and ends the tray sooner.
    wait_tick(service)
    menu_window, screen = desktop.open_menu(1)
    mark = service.log.mark()
    chosen = choose_with_keys(desktop, menu_window, screen.of(menu_window), "Up", 6)
    _, heard, _ = service.wait_for("POST /tray/quit {}", since=mark)
    status, ended = desktop.tray.wait_exit(STEP_TIMEOUT)
    print(f"the tray ended {ended - chosen:.2f} s after Return chose the entry, "
          f"{ended - heard:.2f} s after the service received /tray/quit")
    check(status == 0, f"the tray ended with status {status} after quitting")
    check(ended - chosen >= QUIT_DELAY - KEY_TOLERANCE,
          f"the tray ended {ended - chosen:.2f} s after Return chose quitting, sooner than {QUIT_DELAY} s")
    check(ended - heard <= QUIT_DELAY + QUIT_LATENESS_TOLERANCE,
          f"the tray ended {ended - heard:.2f} s after the service heard it quit, not about {QUIT_DELAY} s")
    check(service.process.wait(STEP_TIMEOUT) == 0, "the stand-in service did not end with status 0 on /tray/quit")


def service_stops(session, options):
    desktop = XEmbedDesktop(session, options)
    service = desktop.service
    # A probe has passed: the tray runs on while the service answers. The
    # service stops after that tick's rebuild, when the probe has had its answer,
    # so that the next probe is the one that finds it gone.
    health, _, _ = service.wait_for("GET /health -")
    service.wait_for("GET /tray/status -", since=health)
    check(desktop.tray.running(), "the tray ended while the service answered")
    service.process.send_signal(signal.SIGKILL)
    stopped = time.monotonic()
    service.process.wait()
    status, ended = desktop.tray.wait_exit(EXIT_AFTER_SERVICE_STOPS + STEP_TIMEOUT)
    print(f"the tray ended {ended - stopped:.2f} s after the service stopped")
    check(status == 0, f"the tray ended with status {status} once the service stopped")
    check(ended - stopped <= EXIT_AFTER_SERVICE_STOPS,
          f"the tray ended {ended - stopped:.2f} s after the service stopped, later than {EXIT_AFTER_SERVICE_STOPS} s")


if __name__ == "__main__":
    sys.exit(run({"menu": menu, "service-stops": service_stops}))
