"""Panels that come after the tray, go away and come back: a StatusNotifierItem
panel of our own (watcher and host) on the test's session bus, and trayer as
the XEmbed panel. The tray shows in whichever panel there is, in one at a
time, and keeps refreshing and watching the service with none."""

import sys
import time

from expected_menu import menu_titles
from harness import START_TIMEOUT, STEP_TIMEOUT, Failure, Service, Tray, check, run, start_session_bus, wait_until
from status_notifier_panel import Panel, check_layout
from x_display import start_x_server
from xembed_desktop import check_menu_shape, docked_icon, open_icon_menu, start_trayer

TICK = 3.0
# A watcher that appears, or comes back, has the tray's item within this.
REGISTRATION_BOUND = 1.0
# A tick and the probe's time-out, and one more tick for a panel that just
# opened the menu, whatever it does then: it holds the tick back that long.
EXIT_AFTER_OPENING = 4.6 + TICK
EXIT_TOLERANCE = 0.3
# How long an icon that must not dock is given to dock all the same.
NOT_DOCKING_WAIT = 2 * TICK


def wait_ticks(service, count):
    """The tray refreshing: health probes and status reads arrive."""
    for _ in range(count):
        mark = service.log.mark()
        service.wait_for("GET /health -", TICK + STEP_TIMEOUT, mark)
        service.wait_for("GET /tray/status -", STEP_TIMEOUT, mark)


def check_registered_soon(panel, what, tray_running=True):
    """The item registers, within the bound when the tray was running before the watcher came."""
    item, moment = panel.wait_item()
    late = moment - panel.ready_moment
    print(f"{what}: the item registered {late:.2f} s after the watcher appeared")
    if tray_running:
        check(late <= REGISTRATION_BOUND, f"{what}: the item registered {late:.2f} s after the watcher appeared")
    panel.menu = panel.item_properties().get("Menu")
    check_layout(panel.layout(), menu_titles())
    return item


def check_left_click_opens(session, x, tray, service, what):
    icon, _ = x.settled_window(lambda: docked_icon(x, tray))
    mark = service.log.mark()
    menu, screen = open_icon_menu(x, icon, 1)
    screen.save(session.artifact(f"menu-{what}.png"))
    check_menu_shape(screen.of(menu), f"{what}: a left click")
    service.wait_for("GET /tray/status -", since=mark)
    x.key("Escape")
    x.wait_menu_closed()


def check_not_docked(x, tray, what):
    time.sleep(NOT_DOCKING_WAIT)
    check(docked_icon(x, tray) is None, f"{what}: the icon docked in trayer as well")


def hosted_tray(session, options):
    """The tray started after our watcher and host, once it has registered with them."""
    start_x_server(session)
    start_session_bus(session)
    panel = Panel(session, options.panel)
    service = Service(session, options.service)
    tray = Tray(session, options.tray)
    check_registered_soon(panel, "a watcher started before the tray", tray_running=False)
    return panel, service, tray


def status_notifier_late(session, options):
    start_x_server(session)
    start_session_bus(session)
    service = Service(session, options.service)
    tray = Tray(session, options.tray)
    # No panel of either kind: the tray runs on, refreshing and watching the service.
    wait_ticks(service, 2)
    check(tray.running(), "with no panel the tray ended: " + tray.describe())
    panel = Panel(session, options.panel)
    check_registered_soon(panel, "a watcher started after the tray")


def status_notifier_restarts(session, options):
    panel, service, tray = hosted_tray(session, options)
    for crash in (False, True):
        what = "a watcher that crashed and came back" if crash else "a watcher that quit and came back"
        panel.stop(crash)
        wait_ticks(service, 1)
        panel = Panel(session, options.panel)
        check_registered_soon(panel, what)
    check(tray.running(), "the tray ended: " + tray.describe())


def dropped_registrations(session, options):
    """A watcher that takes the first two registrations and drops them (GNOME's
    extension does so with one whose proxy fails while it starts): the tray,
    finding itself unlisted, registers again until it is listed."""
    start_x_server(session)
    start_session_bus(session)
    panel = Panel(session, options.panel, "--drop-registrations", "2")
    Service(session, options.service)
    Tray(session, options.tray)
    _, moment = panel.wait_item()
    dropped = [event for event in panel.log.since(0) if event["kind"] == "item-dropped"]
    print(f"the item registered {moment - panel.ready_moment:.2f} s after the watcher appeared, "
          f"after {len(dropped)} dropped registrations")
    check(len(dropped) == 2, f"the watcher dropped {len(dropped)} registrations")
    panel.menu = panel.item_properties().get("Menu")
    check_layout(panel.layout(), menu_titles())


def never_listed(session, options):
    """A watcher with a host that takes every registration and never lists the
    item: once the registrations made again have run out, the XEmbed icon
    shows; the item stays, so that when the watcher lists it after all, the
    item alone shows."""
    x = start_x_server(session)
    start_session_bus(session)
    start_trayer(session, x)
    panel = Panel(session, options.panel, "--drop-registrations", "1000")
    service = Service(session, options.service)
    tray = Tray(session, options.tray)
    wait_until(lambda: docked_icon(x, tray), START_TIMEOUT, "the icon to dock while the watcher never lists the item")
    docked = time.monotonic()

    def dropped():
        return len([event for event in panel.log.since(0) if event["kind"] == "item-dropped"])

    made = dropped()
    print(f"the icon docked {docked - panel.ready_moment:.2f} s after the watcher appeared, "
          f"after {made} registrations the watcher dropped")
    check_left_click_opens(session, x, tray, service, "never-listed")
    time.sleep(TICK)
    check(dropped() == made, f"the tray went on registering: {dropped()} registrations, {made} when the icon docked")

    panel.request("list-dropped")
    _, _, listed = panel.log.wait_for(lambda event: event["kind"] == "item-listed", STEP_TIMEOUT, "the item listed")
    panel.item = (listed["service"], listed["path"])
    wait_until(lambda: docked_icon(x, tray) is None, STEP_TIMEOUT, "the XEmbed icon to go once the watcher listed it")
    panel.menu = panel.item_properties().get("Menu")
    check_layout(panel.layout(), menu_titles())
    check_not_docked(x, tray, "with the item listed after all")


def xembed_late(session, options):
    x = start_x_server(session)
    start_session_bus(session)
    service = Service(session, options.service)
    tray = Tray(session, options.tray)
    wait_ticks(service, 1)
    start_trayer(session, x)
    wait_until(lambda: docked_icon(x, tray), START_TIMEOUT, "the icon to dock in a trayer started after the tray")
    check_left_click_opens(session, x, tray, service, "late-trayer")


def xembed_restarts(session, options):
    """A tray that goes and a new one that comes: the icon docks in the new one."""
    x = start_x_server(session)
    start_session_bus(session)
    service = Service(session, options.service)
    tray = Tray(session, options.tray)
    first = start_trayer(session, x)
    wait_until(lambda: docked_icon(x, tray), START_TIMEOUT, "the icon to dock in the first trayer")
    first.terminate()
    first.wait(STEP_TIMEOUT)
    wait_until(lambda: not docked_icon(x, tray), STEP_TIMEOUT, "the first trayer to go")
    start_trayer(session, x)
    wait_until(lambda: docked_icon(x, tray), START_TIMEOUT, "the icon to dock in the second trayer")
    check_left_click_opens(session, x, tray, service, "second-trayer")


def both_panels(session, options):
    """One icon on a desktop with both kinds of panel: the StatusNotifierItem
    while its watcher runs, the XEmbed icon while it does not."""
    x = start_x_server(session)
    start_session_bus(session)
    start_trayer(session, x)
    panel = Panel(session, options.panel)
    service = Service(session, options.service)
    tray = Tray(session, options.tray)
    check_registered_soon(panel, "a watcher beside an XEmbed panel", tray_running=False)
    check_not_docked(x, tray, "with a StatusNotifierItem panel")

    panel.stop()
    wait_until(lambda: docked_icon(x, tray), START_TIMEOUT, "the icon to dock once the watcher left")
    check_left_click_opens(session, x, tray, service, "watcher-gone")

    panel = Panel(session, options.panel)
    check_registered_soon(panel, "a watcher back beside an XEmbed panel")
    wait_until(lambda: docked_icon(x, tray) is None, STEP_TIMEOUT, "the XEmbed icon to go once the watcher is back")


def host_later(session, options):
    """A watcher that runs before its panel, as a desktop's does: the XEmbed
    icon shows until the panel registers as the host, then the item alone."""
    x = start_x_server(session)
    start_session_bus(session)
    start_trayer(session, x)
    panel = Panel(session, options.panel, "--host-later")
    service = Service(session, options.service)
    tray = Tray(session, options.tray)
    check_registered_soon(panel, "a watcher with no host yet", tray_running=False)
    wait_until(lambda: docked_icon(x, tray), START_TIMEOUT, "the icon to dock while the watcher has no host")
    check_left_click_opens(session, x, tray, service, "no-host-yet")
    panel.request("register-host")
    wait_until(lambda: docked_icon(x, tray) is None, STEP_TIMEOUT, "the XEmbed icon to go once the host registered")


def menu_never_closed(session, options):
    """A panel that opens the menu and never says it closed cannot stop the health check."""
    panel, service, tray = hosted_tray(session, options)
    wait_ticks(service, 1)
    mark = service.log.mark()
    panel.request("about-to-show", panel.item[0], panel.menu, 0)
    service.wait_for("GET /tray/status -", since=mark)
    opened = time.monotonic()
    panel.menu_event(0, "opened")
    service.process.kill()
    service.process.wait()
    status, ended = tray.wait_exit(EXIT_AFTER_OPENING + STEP_TIMEOUT)
    print(f"the tray ended {ended - opened:.2f} s after the panel opened the menu and the service stopped")
    check(status == 0, f"the tray ended with status {status}")
    check(ended - opened <= EXIT_AFTER_OPENING + EXIT_TOLERANCE,
          f"the tray ended {ended - opened:.2f} s after the panel opened the menu, later than {EXIT_AFTER_OPENING:g} s")


REOPEN_EVERY = 1.0


def menu_reopened(session, options):
    """A client that opens the menu again and again and never closes it cannot hold the health check back."""
    panel, service, tray = hosted_tray(session, options)
    wait_ticks(service, 1)
    stopped = None
    openings = 0
    while tray.running():
        try:
            panel.request("about-to-show", panel.item[0], panel.menu, 0)
            panel.menu_event(0, "opened")
        except Failure:
            # The tray may end between the check and the call: then it is gone soon.
            tray.wait_exit(STEP_TIMEOUT)
            break
        openings += 1
        if openings == 3:
            service.process.kill()
            service.process.wait()
            stopped = time.monotonic()
        check(stopped is None or time.monotonic() - stopped <= EXIT_AFTER_OPENING + STEP_TIMEOUT,
              "the tray outlives its service while a client keeps opening the menu")
        time.sleep(REOPEN_EVERY)
    status, ended = tray.wait_exit(STEP_TIMEOUT)
    print(f"the tray ended {ended - stopped:.2f} s after the service stopped, the menu opened every {REOPEN_EVERY:g} s")
    check(status == 0, f"the tray ended with status {status}")
    check(ended - stopped <= EXIT_AFTER_OPENING + EXIT_TOLERANCE,
          f"the tray ended {ended - stopped:.2f} s after the service stopped, not within {EXIT_AFTER_OPENING:g} s")


if __name__ == "__main__":
    sys.exit(run({
        "status-notifier-late": status_notifier_late,
        "status-notifier-restarts": status_notifier_restarts,
        "xembed-late": xembed_late,
        "xembed-restarts": xembed_restarts,
        "both-panels": both_panels,
        "host-later": host_later,
        "dropped-registrations": dropped_registrations,
        "never-listed": never_listed,
        "menu-never-closed": menu_never_closed,
        "menu-reopened": menu_reopened,
    }))
