"""The real panels of Debian's desktops, each as one row of a table: how to
start it on a desktop of the test's own, which tray protocol it speaks and how
a person opens the tray's menu there. A Wayland compositor's panels can be
rows of a table of their own that the same driver runs."""

import os
import textwrap

import subprocess

from harness import START_TIMEOUT, check, start_system_bus, wait_until
from x_display import start_x_server

XEMBED = "XEmbed"
STATUS_NOTIFIER = "StatusNotifierItem"


class PanelSpec:
    """One panel: `start(session, config_home)` starts it and whatever it needs
    beside it; `protocol` is the tray protocol it hosts the icon with;
    `start_timeout` how long it takes to show the icon; `env` what the session
    needs before its bus starts (D-Bus starts some helpers with its own);
    `display(session)` starts the display server and returns what the driver
    looks at it and clicks it with (an X server here; a compositor's panels
    bring their own)."""

    def __init__(self, name, protocol, start, start_timeout=START_TIMEOUT, env=None, window_manager=True,
                 sharp=False, display=start_x_server, shell_drawn=False,
                 shield_tolerance=0):
        self.name = name
        self.protocol = protocol
        self.start = start
        self.start_timeout = start_timeout
        self.env = env or {}
        self.window_manager = window_manager
        # Whether the icon on screen must be one of the item's pixmaps drawn pixel for pixel.
        self.sharp = sharp
        self.display = display
        # Whether the compositor draws the panel and its menus, as no X windows; the panel
        # then shows the tray's own menu on a middle click.
        self.shell_drawn = shell_drawn
        # How far a pixel's colour may be from the shield's and count: a panel that scales the
        # pixmap down blends most of its pixels.
        self.shield_tolerance = shield_tolerance


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(textwrap.dedent(text).lstrip())
    return path


TINT2RC = """
    panel_items = SC
    panel_position = bottom center horizontal
    panel_size = 100% 32
    panel_background_id = 1
    strut_policy = follow_size
    panel_layer = top
    wm_menu = 0
    rounded = 0
    border_width = 0
    background_color = #303030 100
    border_color = #000000 0
    systray_padding = 4 2 4
    systray_background_id = 0
    systray_icon_size = 22
    time1_format = %H:%M
    clock_font_color = #ffffff 100
"""


def start_tint2(session, config_home):
    rc = write(os.path.join(config_home, "tint2", "tint2rc"), TINT2RC)
    session.start("tint2", ["tint2", "-c", rc])


POLYBAR = """
    [bar/main]
    width = 100%
    height = 28
    background = #303030
    foreground = #ffffff
    font-0 = DejaVu Sans:size=10
    modules-right = date
    tray-position = right
    tray-maxsize = 22
    tray-padding = 2

    [module/date]
    type = internal/date
    date = %H:%M
"""


def start_polybar(session, config_home):
    config = write(os.path.join(config_home, "polybar", "config.ini"), POLYBAR)
    session.start("polybar", ["polybar", "--config=" + config, "main"])


XFCE_PANEL = """
    <?xml version="1.0" encoding="UTF-8"?>
    <channel name="xfce4-panel" version="1.0">
      <property name="configver" type="int" value="2"/>
      <property name="panels" type="array">
        <value type="int" value="1"/>
        <property name="panel-1" type="empty">
          <property name="position" type="string" value="p=8;x=640;y=784"/>
          <property name="length" type="uint" value="100"/>
          <property name="position-locked" type="bool" value="true"/>
          <property name="size" type="uint" value="32"/>
          <property name="plugin-ids" type="array">
            <value type="int" value="1"/>
            <value type="int" value="2"/>
          </property>
        </property>
      </property>
      <property name="plugins" type="empty">
        <property name="plugin-1" type="string" value="systray"/>
        <property name="plugin-2" type="string" value="clock"/>
      </property>
    </channel>
"""


def start_xfce4_panel(session, config_home):
    write(os.path.join(config_home, "xfce4", "xfconf", "xfce-perchannel-xml", "xfce4-panel.xml"), XFCE_PANEL)
    session.start("xfce4-panel", ["xfce4-panel", "--disable-wm-check"])


LXQT_PANEL = """
    [General]
    __userfile__=true
    panels=panel1

    [panel1]
    position=Bottom
    panelSize=32
    iconSize=22
    plugins=statusnotifier, tray, worldclock

    [statusnotifier]
    type=statusnotifier

    [tray]
    type=tray

    [worldclock]
    type=worldclock
"""


def start_lxqt_panel(session, config_home):
    write(os.path.join(config_home, "lxqt", "panel.conf"), LXQT_PANEL)
    session.start("lxqt-panel", ["lxqt-panel"])


KDE_ENV = {"KDE_FULL_SESSION": "true", "KDE_SESSION_VERSION": "5", "XDG_CURRENT_DESKTOP": "KDE",
           "QT_QUICK_BACKEND": "software"}


def start_plasmashell(session, config_home):
    # kded5 holds the StatusNotifierWatcher; the shell shows its panel after about 20 s.
    session.start("kded5", ["kded5"])
    session.start("plasmashell", ["plasmashell", "--no-respawn"])


APPINDICATOR = "ubuntu-appindicators@ubuntu.com"
# GSettings in a key file under XDG_CONFIG_HOME, which the shell watches: no dconf service.
GNOME_ENV = {"XDG_SESSION_TYPE": "x11", "XDG_CURRENT_DESKTOP": "GNOME", "GSETTINGS_BACKEND": "keyfile",
             "NO_AT_BRIDGE": "1"}


def gnome_settings(extensions, introspect=False):
    """GNOME's settings for a test: no welcome tour, hot corner or banners over the screen (a session as
    root gets one), the icon at full opacity for its exact colours; with `introspect` the shell tells
    its windows and applications to anyone who asks."""
    return f"""
        [org/gnome/shell]
        enabled-extensions={extensions!r}
        disable-user-extensions=false
        welcome-dialog-last-shown-version='99'
        introspect={str(introspect).lower()}

        [org/gnome/shell/extensions/appindicator]
        icon-opacity=255

        [org/gnome/desktop/interface]
        enable-hot-corners=false

        [org/gnome/desktop/notifications]
        show-banners=false
    """


def shell_call(session, method, *arguments):
    return subprocess.run(["gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path",
                           "/org/gnome/Shell", "--method", method, *arguments],
                          env=session.env, capture_output=True, timeout=30)


def start_gnome_shell(session, config_home, extensions=(APPINDICATOR,)):
    """GNOME Shell on the test's X server; it needs a system bus, though nothing on it."""
    write(os.path.join(config_home, "glib-2.0", "settings", "keyfile"), gnome_settings(list(extensions)))
    start_system_bus(session)
    shell = session.start("gnome-shell", ["gnome-shell", "--x11", "--replace", "--sm-disable"])

    def overview(active):
        check(shell.poll() is None, "gnome-shell ended at start: " + session.stderr_of("gnome-shell"))
        done = shell_call(session, "org.freedesktop.DBus.Properties.Get", "org.gnome.Shell", "OverviewActive")
        return done.returncode == 0 and (b"true" in done.stdout) == active
    # It starts in the overview, once it has started.
    wait_until(lambda: overview(True), START_TIMEOUT, "GNOME Shell to start in the overview", 0.2)
    shell_call(session, "org.freedesktop.DBus.Properties.Set", "org.gnome.Shell", "OverviewActive", "<false>")
    wait_until(lambda: overview(False), START_TIMEOUT, "GNOME Shell to leave the overview", 0.2)
    return shell

PANELS = [
    PanelSpec("tint2", XEMBED, start_tint2),
    PanelSpec("polybar", XEMBED, start_polybar),
    PanelSpec("xfce4-panel", STATUS_NOTIFIER, start_xfce4_panel),
    PanelSpec("lxqt-panel", STATUS_NOTIFIER, start_lxqt_panel),
    PanelSpec("plasmashell", STATUS_NOTIFIER, start_plasmashell, start_timeout=90.0, env=KDE_ENV),
    PanelSpec("gnome-shell", STATUS_NOTIFIER, start_gnome_shell, env=GNOME_ENV, window_manager=False,
              shell_drawn=True, shield_tolerance=24),
    # Twice the pixels a point: the panel asks for larger pixmaps.
    PanelSpec("lxqt-panel-scale-2", STATUS_NOTIFIER, start_lxqt_panel, env={"QT_SCALE_FACTOR": "2"}, sharp=True),
]
