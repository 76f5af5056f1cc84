"""GNOME Shell 43's Wayland session, headless on a virtual monitor, with the
AppIndicator extension and XWayland, run as the unprivileged user of the
Wayland tests with a session bus of that user and a system bus of the test's
own; the tray joins it as the same user. Screenshots, the pointer and keys go
through gnome_shell_client.py, and so do the windows the shell lists."""

import json
import os
import subprocess

from harness import START_TIMEOUT, STEP_TIMEOUT, Service, Tray, check, start_system_bus, wait_until
from real_panels import APPINDICATOR, gnome_settings, write
from wayland_desktop import SCREEN_SIZE, WaylandDesktop, XWaylandX
from x_display import Image

WAYLAND_DISPLAY = "wayland-gnome"
SHELL = ("org.gnome.Shell", "/org/gnome/Shell")
# Keysyms and buttons as mutter's remote desktop takes them.
KEYSYMS = {"Escape": 0xff1b, "Down": 0xff54, "Return": 0xff0d, "Shift_L": 0xffe1}
BUTTONS = {1: 0x110, 2: 0x112, 3: 0x111}
CLIENT = "gnome_shell_client.py"


class GnomeWaylandDesktop(WaylandDesktop):
    """gnome-shell, the stand-in service and the tray; the tray on the
    platform `tray_env` names, else on Qt's own choice."""

    def __init__(self, session, options, **tray_env):
        self._run_as_desktop_user(session, "maskwell-gnome-")
        env = session.env
        config = os.path.join(self.runtime, "config")
        env.update({"XDG_RUNTIME_DIR": self.runtime, "HOME": self.runtime, "XDG_CONFIG_HOME": config,
                    "XDG_SESSION_TYPE": "wayland", "XDG_CURRENT_DESKTOP": "GNOME", "GSETTINGS_BACKEND": "keyfile",
                    "NO_AT_BRIDGE": "1"})
        folders = self.data_folders()
        if folders:
            env["XDG_DATA_DIRS"] = ":".join([*folders, "/usr/local/share", "/usr/share"])
        write(os.path.join(config, "glib-2.0", "settings", "keyfile"), gnome_settings([APPINDICATOR], introspect=True))
        subprocess.run(["chown", "-R", f"{self.user.pw_uid}:{self.user.pw_gid}", config], check=True, timeout=30)
        self._start_bus()
        start_system_bus(session)
        self._start_shell()
        self.x = XWaylandX(self)
        self.service = Service(session, options.service)
        self.tray = Tray(session, options.tray, command=self.as_user, **tray_env)
        self.item = wait_until(self._registered_item, START_TIMEOUT, "the tray's item in the extension's watcher")

    # The monitors the shell makes, side by side, the first the primary.
    MONITORS = 1

    def data_folders(self):
        """Data folders the shell reads applications' entries from ahead of the system's."""
        return []

    def _registered_item(self):
        # The extension lists a service name alone for an item at the usual path.
        item = super()._registered_item()
        return item and (item[0], item[1] if item[1] != "/" else "/StatusNotifierItem")

    def _shell_property(self, name):
        done = self.run("gdbus", "call", "--session", "--dest", SHELL[0], "--object-path", SHELL[1], "--method",
                        "org.freedesktop.DBus.Properties.Get", SHELL[0], name, check_status=False)
        return done.stdout.decode() if done.returncode == 0 else None

    def _start_shell(self):
        self.shell = self.start("gnome-shell", ["gnome-shell", "--headless", "--wayland",
                                                f"--wayland-display={WAYLAND_DISPLAY}",
                                                *["--virtual-monitor", f"{SCREEN_SIZE[0]}x{SCREEN_SIZE[1]}"]
                                                * self.MONITORS, "--sm-disable"])

        def overview(active):
            check(self.shell.poll() is None, "gnome-shell ended at start: " + self.session.stderr_of("gnome-shell"))
            answer = self._shell_property("OverviewActive")
            return answer is not None and ("true" in answer) == active
        wait_until(lambda: overview(True), START_TIMEOUT, "GNOME Shell to start in the overview", 0.2)
        self.run("gdbus", "call", "--session", "--dest", SHELL[0], "--object-path", SHELL[1], "--method",
                 "org.freedesktop.DBus.Properties.Set", SHELL[0], "OverviewActive", "<false>")
        wait_until(lambda: overview(False), START_TIMEOUT, "GNOME Shell to leave the overview", 0.2)
        display, authority = wait_until(self._xwayland, START_TIMEOUT, "the shell's XWayland")
        self.session.env.update({"WAYLAND_DISPLAY": WAYLAND_DISPLAY, "DISPLAY": display, "XAUTHORITY": authority})
        self.client = self.start("gnome-client", ["/usr/bin/python3", "-B", self.user_script(CLIENT)], stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE)
        check(self.client.stdout.readline().strip() == b"ready",
              "the shell's client did not start: " + self.session.stderr_of("gnome-client"))
        # The seat gets its keyboard with the first key; a client that binds it then misses that key's press.
        self.key("Shift_L")

    def _xwayland(self):
        """The display and authority file of the XWayland the shell started, from its command line."""
        for pid in os.listdir("/proc"):
            try:
                with open(f"/proc/{pid}/stat", encoding="utf-8") as stat:
                    parent = int(stat.read().rpartition(")")[2].split()[1])
                if parent != self.shell.pid:
                    continue
                with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                    words = cmdline.read().decode().split("\0")
            except (OSError, ValueError):
                continue
            if words and words[0].endswith("Xwayland") and "-auth" in words:
                return words[1], words[words.index("-auth") + 1]
        return None

    def command(self, *words):
        """What the shell's client answered after its "ok"."""
        self.client.stdin.write((" ".join(map(str, words)) + "\n").encode())
        self.client.stdin.flush()
        answer = self.client.stdout.readline().decode().strip()
        check(answer.split(" ")[0] == "ok", f"the shell's client answered {answer!r} to {words}")
        return answer[3:]

    def screenshot(self):
        path = os.path.join(self.runtime, "shot.png")
        self.command("shot", path)
        done = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, timeout=60, check=True)
        return Image(SCREEN_SIZE[0], SCREEN_SIZE[1], done.stdout)

    def settled_screenshot(self, timeout=STEP_TIMEOUT):
        return self.x.settled_screenshot(timeout)

    def move(self, point):
        # Relative motion only: first into the top-left corner, where the pointer stops.
        self.command("move", -4 * SCREEN_SIZE[0], -4 * SCREEN_SIZE[1])
        self.command("move", point[0], point[1])

    def click(self, point, button=1):
        self.move(point)
        self.command("button", BUTTONS[button], 1)
        self.command("button", BUTTONS[button], 0)

    def key(self, name):
        self.command("key", KEYSYMS[name], 1)
        self.command("key", KEYSYMS[name], 0)

    def windows(self):
        """The windows the shell lists (its window list and overview show these), as property maps."""
        return list(json.loads(self.command("windows")).values())

    def tray_windows(self):
        """The tray's windows the shell lists, and those of them that have the focus (the top bar then
        names their application)."""
        tray = [w for w in self.windows() if w.get("wm-class") == "maskwell-tray" or "maskwell" in w.get("title", "").lower()]
        return tray, [w for w in tray if w.get("has-focus")]
