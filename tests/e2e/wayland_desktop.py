"""A Wayland desktop: sway on its headless back end with waybar's tray module,
both run as an unprivileged user of their own (sway refuses to run as root),
with a session bus of that user; the tray joins it as the same user, natively
or through XWayland. What happened is read from sway, from the bus with
busctl, and from grim's screenshots."""

import atexit
import json
import os
import pwd
import re
import shutil
import socket
import subprocess
import tempfile
import time
import uuid

from harness import START_TIMEOUT, STEP_TIMEOUT, Failure, Service, Tray, check, wait_until
from virtual_pointer import BUTTON_LEFT, VirtualPointer
from x_display import X, Image

USER = "maskwell-e2e"
SCREEN_SIZE = (1280, 800)
BAR_HEIGHT = 34
ICON_SIZE = 18
WATCHER = "org.kde.StatusNotifierWatcher"
MENU_INTERFACE = "com.canonical.dbusmenu"

SWAY_CONFIG = """output HEADLESS-1 resolution {width}x{height} position 0 0 scale {scale}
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
    in a Wayland session is Wayland itself. With `scale` the compositor's output
    has that many pixels a point each way; screenshots are in points all the
    same."""

    def __init__(self, session, options, xwayland=False, scale=1, **tray_env):
        self.scale = scale
        self._run_as_desktop_user(session, "maskwell-wl-")
        self.options = options
        self._user_ids = (self.user.pw_uid, self.user.pw_gid)
        env = session.env
        env.update({"XDG_RUNTIME_DIR": self.runtime, "HOME": self.runtime, "XDG_SESSION_TYPE": "wayland",
                    "GSETTINGS_BACKEND": "memory", "NO_AT_BRIDGE": "1", **self.ENV})
        self._start_bus()
        self._start_compositor()
        self.x = XWaylandX(self)
        self._start_panel()
        self.service = Service(session, options.service)
        if xwayland:
            tray_env = {"QT_QPA_PLATFORM": "xcb", **tray_env}
        self.tray = Tray(session, options.tray, command=self.as_user, **tray_env)
        self.item = wait_until(self._registered_item, self.PANEL_TIMEOUT, "the tray's item in the panel's watcher")

    ENV = {"XDG_CURRENT_DESKTOP": "sway", "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
           "WLR_RENDERER": "pixman"}
    PANEL_TIMEOUT = START_TIMEOUT

    def _start_compositor(self):
        self._start_sway()

    def _start_panel(self):
        self._start_waybar()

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

    def user_script(self, name, *imports):
        """One of the test's own scripts, copied with what it imports where the desktop's user can
        read it: the source tree may be closed to that user (a clone in a private folder)."""
        here = os.path.dirname(os.path.abspath(__file__))
        for each in (name, *imports):
            shutil.copy(os.path.join(here, each), os.path.join(self.runtime, each))
            os.chmod(os.path.join(self.runtime, each), 0o644)
        return os.path.join(self.runtime, name)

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
        config = self._write("sway.conf", SWAY_CONFIG.format(width=SCREEN_SIZE[0] * self.scale,
                                                             height=SCREEN_SIZE[1] * self.scale,
                                                             scale=self.scale, runtime=self.runtime))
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
        try:
            return self._watcher("IsStatusNotifierHostRegistered")
        except Failure:
            # kded5 takes the name before it answers, while it loads its modules.
            return False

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
        if self.scale == 1:
            return read_ppm(done.stdout)
        # One pixel of every square of scale × scale: what the output shows, a pixel a point,
        # with no blending that would blur a line a point wide.
        sampled = subprocess.run(["convert", "ppm:-", "-sample", f"{100 / self.scale:g}%", "ppm:-"],
                                 input=done.stdout, capture_output=True, check=True, timeout=60)
        return read_ppm(sampled.stdout)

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

    def attempt(self, *argv, input=None):
        return subprocess.run([*self.desktop.as_user, *argv], env=self.session.env, input=input,
                              capture_output=True, timeout=60)

    def window_info(self, window):
        try:
            return self.run("xwininfo", "-id", window.id)
        except Failure:
            return b""

    def screenshot(self):
        # XWayland's root holds no picture of the desktop; the compositor's is the one.
        return self.desktop.screenshot()

    def window_image(self, window):
        return Image(window.width, window.height,
                     self.run("import", "-window", window.id, "-depth", "8", "rgb:-"))


# Every window KWin knows, one line each on KWin's log, each after a mark; the
# last line tells how many there are.
KWIN_WINDOWS_SCRIPT = """const windows = workspace.clientList();
for (const window of windows)
    print("{mark} " + JSON.stringify({{pid: window.pid, caption: window.caption,
        resourceClass: String(window.resourceClass), skipTaskbar: window.skipTaskbar, normal: window.normalWindow,
        x: window.x, y: window.y, width: window.width, height: window.height}}));
print("{mark} end " + windows.length);
"""
def parse_window_lines(lines):
    """The windows of one listing, or None when a line was cut or lost: each must read as
    a whole document, and as many as the last line counts."""
    counted = re.fullmatch(r"end (\d+)", lines[-1]) if lines else None
    if not counted:
        return None
    try:
        windows = [json.loads(line) for line in lines[:-1]]
    except ValueError:
        return None
    return windows if len(windows) == int(counted.group(1)) else None


def listening_x_socket():
    """A listening X socket on a free display in the test's own abstract namespace: (socket, number)."""
    for number in range(20, 100):
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            listener.bind(f"\0/tmp/.X11-unix/X{number}")
        except OSError:
            listener.close()
            continue
        listener.listen(16)
        return listener, number
    raise Failure("no free X display number")


USER_PYTHON = "/usr/bin/python3"
FAKE_INPUT_DESKTOP_FILE = """[Desktop Entry]
Type=Application
Name=Maskwell end-to-end input
Exec={python}
NoDisplay=true
X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input
"""


class UserFakeInput:
    """KWin's fake input, from virtual_pointer.py run as the desktop's user; the same calls as VirtualPointer."""

    def __init__(self, desktop):
        script = desktop.user_script("virtual_pointer.py", "harness.py")
        self._process = desktop.start("fake-input", [USER_PYTHON, "-B", script, os.path.join(desktop.runtime, "wayland-1"),
                                                     str(SCREEN_SIZE[0]), str(SCREEN_SIZE[1])],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def _command(self, *words):
        self._process.stdin.write((" ".join(map(str, words)) + "\n").encode())
        self._process.stdin.flush()
        answer = self._process.stdout.readline()
        check(answer == b"done\n", "the fake input ended: " + repr(answer))

    def move(self, point):
        self._command("move", *point)

    def click(self, point, button=BUTTON_LEFT):
        self._command("click", *point, button)

    def key(self, code):
        self._command("key", code)


class KdeDesktop(WaylandDesktop):
    """KDE Plasma's Wayland session: kwin_wayland on its virtual back end with
    XWayland on a display of the test's own, kded5 (the watcher) and
    plasmashell with its default bottom panel. Screenshots come from KWin's
    ScreenShot2, pointer and keys from its fake input, the window list from a
    KWin script; KWin is told to skip its permission checks for them."""

    ENV = {"XDG_CURRENT_DESKTOP": "KDE", "KDE_FULL_SESSION": "true", "KDE_SESSION_VERSION": "5",
           "QT_QUICK_BACKEND": "software"}
    # plasmashell shows its panel after about 20 s.
    PANEL_TIMEOUT = 90.0
    # Side by side, the first at the origin.
    OUTPUTS = 1

    def _start_compositor(self):
        self._trust_fake_input()
        # The installed binary carries the file capability cap_sys_resource, which
        # this sandbox cannot grant; a copy carries none.
        kwin = os.path.join(self.runtime, "kwin_wayland")
        shutil.copyfile(shutil.which("kwin_wayland"), kwin)
        os.chmod(kwin, 0o755)
        listener, number = listening_x_socket()
        self.session.env["DISPLAY"] = f":{number}"
        env = {**self.session.env, "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS": "1",
               "KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1", "QT_LOGGING_RULES": "kwin_scripting.debug=true"}
        try:
            self.kwin = self.start("kwin", [kwin, "--virtual", "--width", str(SCREEN_SIZE[0]), "--height",
                                            str(SCREEN_SIZE[1]), "--socket", "wayland-1", "--xwayland",
                                            "--xwayland-fd", str(listener.fileno()), "--xwayland-display",
                                            f":{number}", "--no-lockscreen", "--scale", str(self.scale),
                                            "--output-count", str(self.OUTPUTS)],
                                   env=env, pass_fds=(listener.fileno(),))
        finally:
            listener.close()
        socket_path = os.path.join(self.runtime, "wayland-1")
        wait_until(lambda: self.kwin.poll() is not None or (os.path.exists(socket_path)
                                                             and self.busctl_ok("status", "org.kde.KWin")),
                   START_TIMEOUT, "KWin to start")
        check(self.kwin.poll() is None, "KWin ended at start: " + self.session.stderr_of("kwin"))
        self.session.env["WAYLAND_DISPLAY"] = "wayland-1"
        # KWin's virtual output is as wide in points at any scale; its screenshots are in points too.
        info = self.busctl("call", "org.kde.KWin", "/KWin", "org.kde.KWin", "supportInformation")["data"][0]
        outputs = [line.strip() for line in info.splitlines() if line.strip().startswith(("Geometry:", "Scale:"))]
        wanted = [line for index in range(self.OUTPUTS) for line in
                  (f"Geometry: {index * SCREEN_SIZE[0]},0,{SCREEN_SIZE[0]}x{SCREEN_SIZE[1]}", f"Scale: {self.scale:g}")]
        check(outputs == wanted, f"KWin's outputs are {outputs}, not {self.OUTPUTS} of {SCREEN_SIZE} at scale {self.scale}")

    def _start_panel(self):
        # The session bus starts nothing by itself, and plasmashell loads no shell without the activity manager.
        self.start("kactivitymanagerd", ["/usr/lib/x86_64-linux-gnu/libexec/kactivitymanagerd"])
        self.start("kded5", ["kded5"])
        shell = self.start("plasmashell", ["plasmashell", "--no-respawn"])
        wait_until(lambda: shell.poll() is not None or self._watcher_has_host(), self.PANEL_TIMEOUT,
                   "plasmashell's tray to register its host")
        check(shell.poll() is None, "plasmashell ended at start: " + self.session.stderr_of("plasmashell"))

    def screenshot(self):
        done = self.run(self.options.kwin_screenshot)
        return read_ppm(done.stdout)

    def _trust_fake_input(self):
        """KWin offers its fake input only to a program that a desktop file names
        with the interface; this one names the Python that runs virtual_pointer.py."""
        data = os.path.join(self.runtime, "share")
        os.makedirs(os.path.join(data, "applications"))
        self._write(os.path.join("share", "applications", "maskwell-e2e-input.desktop"),
                    FAKE_INPUT_DESKTOP_FILE.format(python=os.path.realpath(USER_PYTHON)))
        for folder in (data, os.path.join(data, "applications")):
            os.chown(folder, *self._user_ids)
        self.session.env["XDG_DATA_HOME"] = data
        self.run("kbuildsycoca5")

    def pointer(self):
        if not hasattr(self, "_pointer"):
            self._pointer = UserFakeInput(self)
        return self._pointer

    def windows(self):
        """Every window KWin knows, as the dicts KWIN_WINDOWS_SCRIPT prints. A listing that
        arrives cut (a line of it broken off in KWin's log) is asked for again."""
        deadline = time.monotonic() + STEP_TIMEOUT
        while True:
            lines = self._list_windows(deadline)
            windows = parse_window_lines(lines)
            if windows is not None:
                return windows
            with open(self.session.artifact("kwin-windows-cut.txt"), "a", encoding="utf-8") as kept:
                kept.write("\n".join(lines) + "\n\n")
            check(time.monotonic() < deadline, f"KWin's script listed the windows cut each time: {lines}")

    def _list_windows(self, deadline):
        """The lines one run of KWIN_WINDOWS_SCRIPT printed, less their mark, once its last one is in."""
        mark = "maskwell-" + uuid.uuid4().hex
        script = self._write(f"{mark}.js", KWIN_WINDOWS_SCRIPT.format(mark=mark))
        self.busctl("call", "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript", "ss", script, mark)
        self.busctl("call", "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "start")
        log = self.session.artifact("kwin.stderr")

        def printed():
            with open(log, encoding="utf-8", errors="replace") as text:
                lines = [line.split(mark + " ", 1)[1] for line in text if mark + " " in line]
            # Only a whole line ends with its line break: the last one read may still be arriving.
            done = lines and lines[-1].startswith("end ") and lines[-1].endswith("\n")
            return [line.rstrip("\n") for line in lines] if done else None

        try:
            return wait_until(printed, max(deadline - time.monotonic(), 1.0), "KWin's script to list the windows")
        finally:
            self.busctl("call", "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript", "s", mark)

    def tray_views(self):
        return [window for window in self.windows() if window["pid"] == self.tray.process.pid]
