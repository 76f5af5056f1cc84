"""A Wayland desktop: sway on its headless back end with waybar's tray module,
both run as an unprivileged user of their own (sway refuses to run as root),
with a session bus of that user; the tray joins it as the same user, natively
or through XWayland. What happened is read from sway, from the bus with
busctl, and from grim's screenshots."""

import atexit
import json
import os
import pwd
import shutil
import subprocess
import tempfile

from harness import START_TIMEOUT, STEP_TIMEOUT, Failure, Service, Tray, check, wait_until
from virtual_pointer import VirtualPointer
from x_display import X, Image

USER = "maskwell-e2e"
SCREEN_SIZE = (1280, 800)
BAR_HEIGHT = 34
ICON_SIZE = 18
WATCHER = "org.kde.StatusNotifierWatcher"
MENU_INTERFACE = "com.canonical.dbusmenu"

SWAY_CONFIG = """output HEADLESS-1 resolution {width}x{height} position 0 0
xwayland enable
exec sh -c 'printf "%s\\n" "$DISPLAY" > {runtime}/display.tmp && mv {runtime}/display.tmp {runtime}/display'
"""

# An opaque bar along the top with nothing but the tray in it.
WAYBAR_CONFIG = {"layer": "top", "position": "top", "height": BAR_HEIGHT, "modules-right": ["tray"],
                 "tray": {"icon-size": ICON_SIZE, "spacing": 8}}
WAYBAR_STYLE = "* { font-family: DejaVu Sans; font-size: 13px; } window#waybar { background: #202830; } #tray { padding: 0 8px; }"

# A session bus that starts nothing by itself: no portals, accessibility or file system daemons.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={runtime}/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def desktop_user():
    """The unprivileged user the desktop runs as, made on first use."""
    try:
        return pwd.getpwnam(USER)
    except KeyError:
        pass
    # Tests running side by side may both make it; whichever loses finds it made.
    subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent",
                    "--shell", "/usr/sbin/nologin", USER], capture_output=True, timeout=60)
    return pwd.getpwnam(USER)


class WaylandDesktop:
    """sway, waybar, the stand-in service and the tray. With `xwayland` the tray
    runs on Qt's X11 platform through XWayland, else on Qt's own choice, which
    in a Wayland session is Wayland itself."""

    def __init__(self, session, options, xwayland=False, **tray_env):
        self._run_as_desktop_user(session, "maskwell-wl-")
        env = session.env
        env.update({"XDG_RUNTIME_DIR": self.runtime, "HOME": self.runtime, "XDG_SESSION_TYPE": "wayland",
                    "XDG_CURRENT_DESKTOP": "sway", "GSETTINGS_BACKEND": "memory", "NO_AT_BRIDGE": "1",
                    "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"})
        self._start_bus()
        self._start_sway()
        self.x = XWaylandX(self)
        self._start_waybar()
        self.service = Service(session, options.service)
        if xwayland:
            tray_env = {"QT_QPA_PLATFORM": "xcb", **tray_env}
        self.tray = Tray(session, options.tray, command=self.as_user, **tray_env)
        self.item = wait_until(self._registered_item, START_TIMEOUT, "the tray's item in waybar's watcher")

    def _run_as_desktop_user(self, session, prefix):
        """The user, its runtime directory and the command prefix that runs as it; Qt's platform is the
        test's to choose."""
        check(os.geteuid() == 0, "the Wayland tests make a user of their own and need root")
        self.session = session
        self.user = desktop_user()
        self.as_user = ["setpriv", f"--reuid={self.user.pw_uid}", f"--regid={self.user.pw_gid}", "--clear-groups",
                        "--pdeathsig", "TERM", "--"]
        self.runtime = tempfile.mkdtemp(prefix=prefix)
        # The test's own processes are gone by the time the driver exits.
        atexit.register(shutil.rmtree, self.runtime, True)
        os.chown(self.runtime, self.user.pw_uid, self.user.pw_gid)
        os.chmod(self.runtime, 0o700)
        session.env.pop("QT_QPA_PLATFORM", None)

    def _write(self, name, text):
        path = os.path.join(self.runtime, name)
        with open(path, "w", encoding="utf-8") as file:
            file.write(text)
        os.chmod(path, 0o644)
        return path

    def start(self, name, argv, **options):
        return self.session.start(name, [*self.as_user, *argv], **options)

    def _start_bus(self):
        config = self._write("bus.conf", BUS_CONFIG.format(runtime=self.runtime))
        bus = self.start("dbus", ["dbus-daemon", "--config-file", config, "--nofork", "--nopidfile"])
        self.session.env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={self.runtime}/bus"
        wait_until(lambda: bus.poll() is not None or self.busctl_ok("list"), START_TIMEOUT, "the session bus")
        check(bus.poll() is None, "the session bus ended at start: " + self.session.stderr_of("dbus"))

    def _start_sway(self):
        config = self._write("sway.conf", SWAY_CONFIG.format(width=SCREEN_SIZE[0], height=SCREEN_SIZE[1],
                                                             runtime=self.runtime))
        sway = self.start("sway", ["sway", "--config", config])
        socket = os.path.join(self.runtime, "wayland-1")
        display = os.path.join(self.runtime, "display")
        wait_until(lambda: sway.poll() is not None or (os.path.exists(socket) and os.path.exists(display)),
                   START_TIMEOUT, "sway to start")
        check(sway.poll() is None, "sway ended at start: " + self.session.stderr_of("sway"))
        ipc = [name for name in os.listdir(self.runtime) if name.startswith("sway-ipc.")]
        check(len(ipc) == 1, f"sway's IPC sockets: {ipc}")
        with open(display, encoding="utf-8") as text:
            x_display = text.read().strip()
        check(x_display, "sway started no XWayland")
        self.session.env.update({"WAYLAND_DISPLAY": "wayland-1", "SWAYSOCK": os.path.join(self.runtime, ipc[0]),
                                 "DISPLAY": x_display})
        wait_until(lambda: self.sway("get_outputs", quiet=True), START_TIMEOUT, "sway to answer on its socket")

    def _start_waybar(self):
        config = self._write("waybar.json", json.dumps(WAYBAR_CONFIG))
        style = self._write("waybar.css", WAYBAR_STYLE)
        waybar = self.start("waybar", ["waybar", "--config", config, "--style", style])
        wait_until(lambda: waybar.poll() is not None or self._watcher_has_host(), START_TIMEOUT,
                   "waybar's tray to take the watcher's name")
        check(waybar.poll() is None, "waybar ended at start: " + self.session.stderr_of("waybar"))

    def run(self, *argv, check_status=True):
        done = subprocess.run([*self.as_user, *argv], env=self.session.env, capture_output=True, timeout=60)
        if check_status:
            check(done.returncode == 0, f"{' '.join(argv)} failed: {done.stderr.decode(errors='replace')}")
        return done

    def sway(self, message, quiet=False):
        done = self.run("swaymsg", "--raw", "-t", message, check_status=not quiet)
        return json.loads(done.stdout) if done.returncode == 0 else None

    def busctl_ok(self, *words):
        return self.run("busctl", f"--address={self.session.env['DBUS_SESSION_BUS_ADDRESS']}", *words,
                        check_status=False).returncode == 0

    def busctl(self, *words):
        """busctl's answer as JSON: {'type': signature, 'data': [values]}."""
        done = self.run("busctl", f"--address={self.session.env['DBUS_SESSION_BUS_ADDRESS']}", "--json=short",
                        *words)
        return json.loads(done.stdout) if done.stdout.strip() else None

    def _watcher(self, name):
        value = self.busctl("get-property", WATCHER, "/StatusNotifierWatcher", WATCHER, name)
        return value["data"]

    def _watcher_has_host(self):
        if not self.busctl_ok("status", WATCHER):
            return False
        return self._watcher("IsStatusNotifierHostRegistered")

    def registered_items(self):
        return self._watcher("RegisteredStatusNotifierItems")

    def _registered_item(self):
        check(self.tray.running(), "the tray ended at start: " + self.session.stderr_of("tray"))
        items = self.registered_items()
        if not items:
            return None
        service, _, path = items[0].partition("/")
        return service, "/" + path

    # What waybar does with the menu: announce it, read it, click an entry.
    def about_to_show(self):
        self.busctl("call", "--", self.item[0], self._menu_path(), MENU_INTERFACE, "AboutToShowGroup", "ai", "1", "0")

    def layout(self):
        """The menu's top level as waybar draws it: [(id, {property: value})]."""
        reply = self.busctl("call", "--", self.item[0], self._menu_path(), MENU_INTERFACE, "GetLayout", "iias",
                            "0", "-1", "0")
        _, (_, _, children) = reply["data"]
        return [(child["data"][0], {key: value["data"] for key, value in child["data"][1].items()})
                for child in children]

    def group_properties(self, ids):
        reply = self.busctl("call", "--", self.item[0], self._menu_path(), MENU_INTERFACE, "GetGroupProperties",
                            "aias", str(len(ids)), *map(str, ids), "0")
        return {entry_id: {key: value["data"] for key, value in properties.items()}
                for entry_id, properties in reply["data"][0]}

    def click_entry(self, entry_id):
        self.busctl("call", "--", self.item[0], self._menu_path(), MENU_INTERFACE, "Event", "isvu",
                    str(entry_id), "clicked", "s", "", "0")

    def item_call(self, method, x, y):
        self.busctl("call", "--", self.item[0], self.item[1], "org.kde.StatusNotifierItem", method, "ii",
                    str(x), str(y))

    def _menu_path(self):
        if not hasattr(self, "_menu"):
            self._menu = self.busctl("get-property", self.item[0], self.item[1], "org.kde.StatusNotifierItem",
                                     "Menu")["data"]
        return self._menu

    def pointer(self):
        """A pointer of the compositor's own, which the headless output lacks; made on first use."""
        if not hasattr(self, "_pointer"):
            self._pointer = VirtualPointer(os.path.join(self.runtime, "wayland-1"), SCREEN_SIZE)
        return self._pointer

    def listens_for_capture(self, identifier):
        """Whether some connection of the bus has asked for the open-menu signal."""
        rules = self.busctl("call", "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Debug.Stats",
                            "GetAllMatchRules")["data"][0]
        return any(f"interface='{identifier}.capture'" in rule and "member='openMenu'" in rule
                   for connection in rules.values() for rule in connection)

    def send_capture_signal(self, identifier):
        self.run("dbus-send", "--session", "--type=signal", "/", f"{identifier}.capture.openMenu")

    def screenshot(self):
        """The whole output as grim takes it."""
        done = self.run("grim", "-t", "ppm", "-")
        return read_ppm(done.stdout)

    def settled_screenshot(self, timeout=STEP_TIMEOUT):
        return self.x.settled_screenshot(timeout)

    def tray_views(self):
        """The tray's surfaces that sway manages, as (floating, app_id, rectangle, shell)."""
        found = []

        def walk(node, floating):
            for child in node.get("nodes", []):
                walk(child, floating)
            for child in node.get("floating_nodes", []):
                walk(child, True)
            if node.get("pid") == self.tray.process.pid or node.get("app_id") == "maskwell-tray":
                found.append((floating, node.get("app_id"), node["rect"], node.get("shell")))

        walk(self.sway("get_tree"), False)
        return found


def read_ppm(data):
    """grim's binary PPM: a header of four fields, then RGB bytes."""
    fields = []
    offset = 0
    while len(fields) < 4:
        while data[offset:offset + 1].isspace():
            offset += 1
        end = offset
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[offset:end])
        offset = end
    check(fields[0] == b"P6" and fields[3] == b"255", f"grim wrote no 8-bit PPM: {fields}")
    return Image(int(fields[1]), int(fields[2]), data[offset + 1:])


class XWaylandX(X):
    """The X tools on sway's XWayland, which lets in clients of its own user
    only, with grim's screenshots of the whole desktop."""

    def __init__(self, desktop):
        super().__init__(desktop.session, SCREEN_SIZE)
        self.desktop = desktop

    def run(self, *argv, input=None):
        done = subprocess.run([*self.desktop.as_user, *argv], env=self.session.env, input=input,
                              capture_output=True, timeout=60)
        check(done.returncode == 0, f"{' '.join(argv)} failed: {done.stderr.decode(errors='replace')}")
        return done.stdout

    def viewable(self, window):
        try:
            return b"Map State: IsViewable" in self.run("xwininfo", "-id", window.id)
        except Failure:
            return False

    def screenshot(self):
        # XWayland's root holds no picture of the desktop; the compositor's is the one.
        return self.desktop.screenshot()

    def window_image(self, window):
        return Image(window.width, window.height,
                     self.run("import", "-window", window.id, "-depth", "8", "rgb:-"))
