"""The tray on a StatusNotifierItem panel: our own watcher and host on the
test's session bus, which reads the item and its menu over D-Bus and uses them
as a panel does; what the tray did is read from the bus, the screen and what
the stand-in service received."""

import base64
import os
import subprocess
import sys
import time

from expected_menu import menu_titles
from harness import START_TIMEOUT, STEP_TIMEOUT, LineLog, Service, Tray, check, run, start_session_bus
from screen_reading import SHIELD_RGB
from status_notifier_panel import Panel, check_layout, titles_of
from x_display import menu_bands, start_x_server

TICK = 3.0
# How long the panel watches the tray idle for anything it would redraw.
QUIET_SECONDS = 30.0
# The shield's colour, as the drawing fills its bar and letters; and how far a
# rendered pixel may stray from it.
SHIELD_TOLERANCE = 16
QUIT_DELAY = 0.3
QUIT_LATENESS_TOLERANCE = 1.0
# Entry chosen (position among the nine), what the service receives, and the
# flags the service then holds; in this order, each title change is chosen back.
COMMANDS = [
    (0, "POST /tray/pause {}", {"masking": False}),
    (0, "POST /tray/resume {}", {"masking": True}),
    (1, "POST /tray/settings {}", {}),
    (2, "POST /tray/reveal-mask {}", {}),
    (4, "POST /tray/obs-setup {}", {}),
    (5, "POST /tray/credential-probe {}", {"probe": True}),
    (5, "POST /tray/credential-probe/stop {}", {"probe": False}),
    (6, "POST /tray/request-recording {}", {}),
]


def check_icon_is_shield(pixmaps):
    """Each pixmap is the shield: clear corners, and its opaque pixels in the shield's colour."""
    check(pixmaps, "the item offers no icon pixmap")
    sizes = []
    for width, height, data in pixmaps:
        argb = base64.b64decode(data)
        check(len(argb) == width * height * 4, f"a {width}x{height} icon pixmap holds {len(argb)} bytes")
        # Network byte order: alpha comes first in each pixel.
        pixels = [tuple(argb[i:i + 4]) for i in range(0, len(argb), 4)]
        corners = [pixels[0], pixels[width - 1], pixels[-width], pixels[-1]]
        check(all(alpha == 0 for alpha, *_ in corners), f"the {width}x{height} pixmap has opaque corners")
        opaque = [rgb for alpha, *rgb in pixels if alpha == 255]
        check(opaque, f"the {width}x{height} pixmap has no opaque pixel")
        off = [rgb for rgb in opaque if max(abs(a - b) for a, b in zip(rgb, SHIELD_RGB)) > SHIELD_TOLERANCE]
        check(len(off) <= len(opaque) // 10,
              f"{len(off)} of the {len(opaque)} opaque pixels of the {width}x{height} pixmap are not the shield's colour")
        sizes.append(width)
    # What panels draw at one, 1.25, 1.5 and two pixels a point.
    wanted = {16, 18, 20, 22, 23, 24, 25, 27, 28, 30, 32, 33, 36, 40, 44, 48, 64}
    check(wanted <= set(sizes), f"the item offers the icon at {sorted(sizes)}, not at all of {sorted(wanted)}")


def check_themed_icon_is_pixmaps(properties, session):
    """The themed icon the item names is its pixmaps again, pixel for pixel, in a folder of its own
    under the session's runtime directory."""
    name, folder = properties.get("IconName"), properties.get("IconThemePath")
    check(name and folder, f"the item names no themed icon: {name!r} in {folder!r}")
    check(os.path.dirname(folder) == session.env["XDG_RUNTIME_DIR"],
          f"the themed icon's folder {folder} is not in the runtime directory")
    check(os.stat(folder).st_mode & 0o077 == 0, f"the themed icon's folder {folder} is open to others")
    for width, height, data in properties.get("IconPixmap"):
        argb = base64.b64decode(data)
        path = os.path.join(folder, "hicolor", f"{width}x{height}", "apps", name + ".png")
        check(os.path.isfile(path), f"the themed icon has no {width}x{height} file")
        rgba = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], capture_output=True, check=True,
                              timeout=30).stdout
        check(rgba == bytes(b for i in range(0, len(argb), 4) for b in (*argb[i + 1:i + 4], argb[i])),
              f"the themed icon's {width}x{height} file is not the {width}x{height} pixmap")


def check_one_title_updated(panel, mark, entry_id, title):
    """The next rebuild, a tick's, tells the panel of that one title and nothing else."""
    panel.log.wait_for(lambda event: event["kind"] == "signal", TICK + STEP_TIMEOUT,
                       f"the panel to hear that the entry now reads {title!r}", mark)
    changes = panel.menu_changes_since(mark)
    expected = {"member": "ItemsPropertiesUpdated", "arguments": [[[entry_id, {"label": title}]], []]}
    check([{key: change[key] for key in expected} for change in changes] == [expected],
          f"the change to {title!r} sent the panel {changes}")


def open_like_a_panel(panel, service):
    """What a panel does before it draws the menu; returns the menu it reads."""
    mark = service.log.mark()
    panel.request("about-to-show", panel.item[0], panel.menu, 0)
    # The tray answers only once its rebuild has read the status; the line the
    # service printed for that read may still be on its way to us.
    service.wait_for("GET /tray/status -", since=mark)
    panel.menu_event(0, "opened")
    return panel.layout()


def check_opens_on_screen(x, panel, call, service):
    """Activate or ContextMenu: the tray pops its own menu up beside the pointer."""
    pointer = (700, 400)
    x.move_pointer(pointer)
    mark = service.log.mark()
    panel.request(call, *panel.item, *pointer)
    x.wait_menu_open()
    menu, screen = x.settled_window(x.open_menu)
    check(menu.opens_beside(*pointer, 1, 1), f"{call} opened the menu at {menu}, not beside the pointer at {pointer}")
    screen.save(x.session.artifact(f"menu-{call}.png"))
    shape = [band[0] for band in menu_bands(screen.of(menu))]
    check(shape.count("entry") == 7 and shape.count("separator") == 2, f"{call} showed a menu of {shape}")
    service.wait_for("GET /tray/status -", since=mark)
    x.key("Escape")
    x.wait_menu_closed()


def status_notifier(session, options):
    x = start_x_server(session)
    start_session_bus(session)
    panel = Panel(session, options.panel)
    service = Service(session, options.service)
    tray = Tray(session, options.tray)

    item, _ = panel.wait_item()
    print(f"item registered as {item['argument']!r}, served by {item['service']} at {item['path']}")
    properties = panel.item_properties()
    print("item properties:", {key: value for key, value in properties.items() if "Pixmap" not in key})
    check(properties.get("ToolTip", [None] * 4)[2] == "Maskwell",
          f"the item's tool tip title is {properties.get('ToolTip')!r}, not 'Maskwell'")
    check(properties.get("Title") == "Maskwell", f"the item's title is {properties.get('Title')!r}")
    check(properties.get("Status") == "Active", f"the item's status is {properties.get('Status')!r}")
    check_icon_is_shield(properties.get("IconPixmap"))
    check_themed_icon_is_pixmaps(properties, session)
    panel.menu = properties.get("Menu")
    check(panel.menu and panel.menu != "/", f"the item exports no menu: {panel.menu!r}")

    # The menu, byte for byte.
    layout = panel.layout()
    check_layout(layout, menu_titles())
    ids = [entry_id for entry_id, _ in layout]
    print("menu read over D-Bus:", titles_of(layout))

    # Rebuilds that change nothing send the panel nothing, and keep the ids.
    quiet = panel.log.mark()
    since = service.log.mark()
    time.sleep(QUIET_SECONDS)
    rebuilds = service.log.since(since).count("GET /tray/status -")
    check(rebuilds >= QUIET_SECONDS // TICK - 1, f"the tray rebuilt {rebuilds} times in {QUIET_SECONDS:g} s")
    signals = [event for event in panel.log.since(quiet) if event["kind"] == "signal"]
    check(not signals, f"{rebuilds} rebuilds that changed nothing sent the panel {signals}")
    check([entry_id for entry_id, _ in panel.layout()] == ids, "rebuilds that changed nothing changed the ids")
    print(f"{rebuilds} rebuilds in {QUIET_SECONDS:g} s sent the panel nothing")

    # Each entry, clicked as a panel does, posts its command; the titles follow the service.
    flags = {"masking": True, "probe": False}
    shown = dict(flags)
    for position, received, changes in COMMANDS:
        opening = panel.log.mark()
        layout = open_like_a_panel(panel, service)
        check_layout(layout, menu_titles(**flags))
        check([entry_id for entry_id, _ in layout] == ids, f"the menu's ids changed: {layout}")
        if flags == shown:
            check(not panel.menu_changes_since(opening),
                  f"a menu that stayed the same was sent {panel.menu_changes_since(opening)}")
        shown = dict(flags)
        mark = service.log.mark()
        clicked = panel.log.mark()
        panel.menu_event(ids[position], "clicked")
        panel.menu_event(0, "closed")
        service.wait_for(received, since=mark)
        check(service.posts_since(mark) == [received],
              f"clicking {layout[position][1].get('label')!r} posted {service.posts_since(mark)}")
        flags.update(changes)
        if changes:
            check_one_title_updated(panel, clicked, ids[position], menu_titles(**flags)[position])
    layout = open_like_a_panel(panel, service)
    check_layout(layout, menu_titles(**flags))
    panel.menu_event(0, "closed")

    # A left click (Activate) or a right click (ContextMenu) on the icon opens the menu.
    check_opens_on_screen(x, panel, "activate", service)
    check_opens_on_screen(x, panel, "context-menu", service)

    # Quitting: after a tick, so that no probe held back by the open menu ends the tray first.
    service.log.wait_for(lambda text: text == "GET /health -", TICK + STEP_TIMEOUT, "a tick", service.log.mark())
    open_like_a_panel(panel, service)
    mark = service.log.mark()
    chosen = time.monotonic()
    panel.menu_event(ids[8], "clicked")
    panel.menu_event(0, "closed")
    _, heard, _ = service.wait_for("POST /tray/quit {}", since=mark)
    status, ended = tray.wait_exit(STEP_TIMEOUT)
    print(f"the tray ended {ended - chosen:.2f} s after the click, {ended - heard:.2f} s after /tray/quit arrived")
    check(status == 0, f"the tray ended with status {status} after quitting")
    check(ended - chosen >= QUIT_DELAY, f"the tray ended {ended - chosen:.2f} s after the click, before {QUIT_DELAY} s")
    check(ended - heard <= QUIT_DELAY + QUIT_LATENESS_TOLERANCE,
          f"the tray ended {ended - heard:.2f} s after the service heard it quit, not about {QUIT_DELAY} s")
    panel.log.wait_for(lambda event: event["kind"] == "item-unregistered", STEP_TIMEOUT,
                       "the item to leave the watcher")


def hold_name(session, binary, name):
    """Another process owns the name; returns its unique name on the bus."""
    holder = session.start("name-holder", [binary, name], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    log = LineLog(holder.stdout, session.artifact("name-holder.log"))
    _, _, said = log.wait_for(lambda text: text.startswith(("owned ", "failed")), START_TIMEOUT,
                              f"another process to own {name}")
    check(said.startswith("owned "), f"the other process could not own {name}")
    return said.split(" ", 1)[1]


def name_taken(session, options):
    """The item's name by the panels' convention is another process's before
    the tray starts: the panel must still get the tray's item and menu."""
    start_x_server(session)
    start_session_bus(session)
    panel = Panel(session, options.panel)
    service = Service(session, options.service)
    tray = Tray(session, options.tray, held=True)
    taken = f"org.kde.StatusNotifierItem-{tray.process.pid}-1"
    holder = hold_name(session, options.name_holder, taken)
    tray.release()

    item, _ = panel.wait_item()
    print(f"with {taken} held by {holder}, the item registered as {item['argument']!r} from {item['sender']}")
    check(item["service"] not in (taken, holder), f"the tray offered the panel {item['service']}, another's name")
    properties = panel.item_properties()
    check(properties.get("Title") == "Maskwell", f"the panel's item has the title {properties.get('Title')!r}")
    panel.menu = properties.get("Menu")
    check(panel.menu and panel.menu != "/", f"the item exports no menu: {panel.menu!r}")
    layout = open_like_a_panel(panel, service)
    check_layout(layout, menu_titles())
    mark = service.log.mark()
    panel.menu_event(layout[1][0], "clicked")
    panel.menu_event(0, "closed")
    service.wait_for("POST /tray/settings {}", since=mark)
    check(service.posts_since(mark) == ["POST /tray/settings {}"],
          f"clicking 'Settings…' posted {service.posts_since(mark)}")


if __name__ == "__main__":
    sys.exit(run({"status-notifier": status_notifier, "name-taken": name_taken}))
