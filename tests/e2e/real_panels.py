"""The real panels of Debian's desktops, each as one row of a table: how to
start it on a desktop of the test's own, which tray protocol it speaks and how
a person opens the tray's menu there. A Wayland compositor's panels can be
rows of a table of their own that the same driver runs."""

import os
import textwrap

import subprocess

from harness import HEAVY, START_TIMEOUT, UNSANITIZED, check, start_system_bus, wait_until
from x_display import Monitor, start_x_server

XEMBED = "XEmbed"
STATUS_NOTIFIER = "StatusNotifierItem"


class PanelSetup:
    """How one panel is set up on a desktop of the test's own: `start(session, config_home)` starts it and whatever it needs
    beside it; `protocol` is the tray protocol it hosts the icon with;
    `start_timeout` how long it takes to show the icon; `env` what the session
    needs before its bus starts (D-Bus starts some helpers with its own);
    `display(session)` starts the display server and returns what the driver
    looks at it and clicks it with (an X server here; a compositor's panels
    bring their own). `drawn_menu_button`: the mouse button with which the
    panel shows a menu of its own from the tray's dbusmenu, drawn inside the
    compositor (no X window), beside the tray's own menu on a left click.
    `monitor`: the monitor the panel is on, where every menu must open.
    `layouts`: further panel shapes the desktop takes while it runs, each a row of its own.
    `sanitized`: the row runs against the sanitized tray too (a kind of host of
    its own, at a bounded cost in CI time); `heavy`: its desktop takes several
    cores to start, and so more of the share the tests run side by side in."""

    def __init__(self, name, protocol, start, start_timeout=START_TIMEOUT, env=None, window_manager=True,
                 sharp=False, display=start_x_server, system_bus=False, panel_menu_on_right_click=False,
                 drawn_menu_button=None, monitor=None, shell_drawn=False, shield_tolerance=0, docking_log=None, sanitized=False,
                 heavy=False, point_button=None, layouts=(), tray_env=None):
        self.name = name
        self.protocol = protocol
        self.start = start
        self.start_timeout = start_timeout
        self.env = env or {}
        self.window_manager = window_manager
        # Whether the icon on screen must be one of the item's pixmaps drawn pixel for pixel.
        self.sharp = sharp
        self.display = display
        # Whether the desktop wants a system bus (nothing need answer on it).
        self.system_bus = system_bus
        # Whether a right click shows the panel's own drawing of the menu, not the tray's.
        self.panel_menu_on_right_click = panel_menu_on_right_click
        # The button whose click has the panel draw the menu inside the compositor, with no X window.
        self.drawn_menu_button = drawn_menu_button
        # The monitor the panel is on, where there are several: every menu must open there.
        self.monitor = monitor
        # Whether the compositor draws the panel and its menus, as no X windows; the panel
        # then shows the tray's own menu on a middle click.
        self.shell_drawn = shell_drawn
        # How far a pixel's colour may be from the shield's and count: a panel that scales the
        # pixmap down blends most of its pixels.
        self.shield_tolerance = shield_tolerance
        # (process, line): the stderr of the panel's process in which it logs each docking
        # request with that line; the icon must be docked once and never again.
        self.docking_log = docking_log
        self.sanitized = sanitized
        self.heavy = heavy
        # The button whose click has the panel call the tray with the icon's point
        # (SecondaryActivate), where a left click draws the panel's own menu.
        self.point_button = point_button
        # (name, relayout(session)): the same desktop laid out anew while it runs, each
        # layout checked with a click and a capture beside the panel.
        self.layouts = layouts
        # What the tray alone runs with (its own scale beside the panel's).
        self.tray_env = tray_env or {}

    def tags(self):
        return ([] if self.sanitized else [UNSANITIZED]) + ([HEAVY] if self.heavy else [])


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


def start_tint2(session, config_home, extra=""):
    rc = write(os.path.join(config_home, "tint2", "tint2rc"), TINT2RC + extra)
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
    # Its trace tells of every docking request and what it made of it.
    session.start("polybar", ["polybar", "--log=trace", "--config=" + config, "main"])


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


def start_xfce4_panel(session, config_home, size=32):
    write(os.path.join(config_home, "xfce4", "xfconf", "xfce-perchannel-xml", "xfce4-panel.xml"),
          XFCE_PANEL.replace('name="size" type="uint" value="32"', f'name="size" type="uint" value="{size}"'))
    session.start("xfce4-panel", ["xfce4-panel", "--disable-wm-check"])


def xfce_panel_property(session, name, value, kind):
    subprocess.run(["xfconf-query", "-c", "xfce4-panel", "-p", f"/panels/panel-1/{name}", "-t", kind, "-s", value],
                   env=session.env, check=True, timeout=30)


# Its strut reserves 33 pixels at one pixel a point: 16.5 logical pixels for a tray at scale 2, an edge
# not on a whole logical pixel of the tray's.
XFCE_ODD_SIZE = 32


def start_xfce4_panel_odd(session, config_home):
    start_xfce4_panel(session, config_home, XFCE_ODD_SIZE)


def xfce_panel_at_top(session):
    xfce_panel_property(session, "position", "p=6;x=0;y=0", "string")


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


def start_lxqt_panel(session, config_home, extra=""):
    write(os.path.join(config_home, "lxqt", "panel.conf"), LXQT_PANEL.replace("[panel1]\n", "[panel1]\n" + extra))
    session.start("lxqt-panel", ["lxqt-panel"])


PLASMA_START_TIMEOUT = 90.0
KDE_ENV = {"KDE_FULL_SESSION": "true", "KDE_SESSION_VERSION": "5", "XDG_CURRENT_DESKTOP": "KDE",
           "QT_QUICK_BACKEND": "software"}


def start_plasmashell(session, config_home):
    # kded5 holds the StatusNotifierWatcher; the shell shows its panel after about 20 s.
    session.start("kded5", ["kded5"])
    session.start("plasmashell", ["plasmashell", "--no-respawn"])


def plasma_script(session, script):
    """Plasma's desktop scripting: the text the script printed, or None while the shell cannot run it."""
    done = subprocess.run(["qdbus", "org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell.evaluateScript",
                           script], env=session.env, capture_output=True, timeout=30)
    return done.stdout.decode(errors="replace") if done.returncode == 0 else None


def plasma_panel_layout(session, alignment, length):
    """The bottom panel, `length` pixels of the display long, at that end or the middle."""
    printed = wait_until(lambda: plasma_script(session, "var p = panels()[0]; if (p) print(p.location);"),
                         PLASMA_START_TIMEOUT, "plasmashell to lay out its panel", 0.5)
    check("bottom" in printed, f"plasmashell's panel is not at the bottom: {printed!r}")
    plasma_script(session, f"var p = panels()[0]; p.alignment = '{alignment}'; p.minimumLength = {length}; "
                           f"p.maximumLength = {length}; p.length = {length};")


# At scale 2 (2560 x 1600) Plasma's script lengths are in the display's pixels: 800 of them, centred.
CENTRED_LENGTH = 800


def start_plasmashell_centred(session, config_home):
    start_plasmashell(session, config_home)
    plasma_panel_layout(session, "center", CENTRED_LENGTH)


def start_mate_panel(session, config_home):
    # The default layout: a top panel with the notification area, its own watcher and host.
    session.start("mate-panel", ["mate-panel"])


BUDGIE_ENV = {"XDG_CURRENT_DESKTOP": "Budgie:GNOME"}


def start_budgie_panel(session, config_home):
    # Budgie's own window manager; its System Tray applet is XEmbed only.
    session.start("budgie-wm", ["budgie-wm", "--x11", "--replace", "--sm-disable"])
    session.start("budgie-panel", ["budgie-panel", "--replace"])


# Without the first line i3 reads the file as a v3 config. i3 sets no _NET_WORKAREA.
# The font makes the bar 23 px high, its tray icons 19 px.
I3_CONFIG = """
    # i3 config file (v4)
    font pango:monospace 8.5
    bar {
        status_command i3status
        position bottom
    }
"""


def start_i3(session, config_home):
    config = write(os.path.join(config_home, "i3", "config"), I3_CONFIG)
    session.start("i3", ["i3", "-c", config])


def start_lxpanel(session, config_home):
    session.start("lxpanel", ["lxpanel"])


def start_cinnamon(session, config_home):
    # Cinnamon starts xapp-sn-watcher itself, for the desktops org.x.apps.statusicon names (X-Cinnamon is one).
    session.start("cinnamon", ["cinnamon", "--replace", "--sm-disable"])


# A laptop's screen and an external one beside it, the panel on the external one.
LAPTOP = Monitor("LAPTOP", 0, 0, 1280, 800, primary=True)
EXTERNAL = Monitor("EXTERNAL", 1280, 0, 1280, 800)


# The display of a HiDPI laptop at scale 2, as Plasma's and Xfce's scaling set it: X's DPI resource at 192
# (Qt 6 scales by it; the tray reads no other setting).
HIDPI_SIZE = (2560, 1600)
HIDPI_DPI = 192


def start_hidpi_display(session, size=HIDPI_SIZE, dpi=HIDPI_DPI):
    x = start_x_server(session, size)
    x.run("xrdb", "-merge", input=f"Xft.dpi: {dpi}\n".encode())
    return x


def start_lxqt_status_notifier_only(session, config_home):
    # No XEmbed tray beside it: the tray's icon docked there for a moment now and then as the item
    # registered at this scale (2 starts in 3), which is a row of its own (lxqt-panel).
    write(os.path.join(config_home, "lxqt", "panel.conf"),
          LXQT_PANEL.replace("plugins=statusnotifier, tray, worldclock", "plugins=statusnotifier, worldclock"))
    session.start("lxqt-panel", ["lxqt-panel"])


def start_display_at_1_5(session):
    return start_x_server(session, (1920, 1200))


def start_two_monitors(session):
    return start_x_server(session, (2560, 800), (LAPTOP, EXTERNAL))


def start_tint2_on_external(session, config_home):
    start_tint2(session, config_home, "    panel_monitor = 2\n")


def start_lxqt_panel_on_external(session, config_home):
    # Qt 5 (and GTK) see only a monitor with an output of its own, which Xvfb gives one: LXQt sees one
    # wide screen, so its panel takes the right half of it, which is the second monitor.
    start_lxqt_panel(session, config_home, "    width=50\n    width-percent=true\n    alignment=1\n")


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
    PanelSetup("tint2", XEMBED, start_tint2, sanitized=True),
    PanelSetup("polybar", XEMBED, start_polybar, docking_log=("polybar", "Processing docking request")),
    PanelSetup("xfce4-panel", STATUS_NOTIFIER, start_xfce4_panel, sanitized=True),
    PanelSetup("lxqt-panel", STATUS_NOTIFIER, start_lxqt_panel),
    PanelSetup("plasmashell", STATUS_NOTIFIER, start_plasmashell, start_timeout=90.0, env=KDE_ENV, sanitized=True,
               heavy=True),
    PanelSetup("gnome-shell", STATUS_NOTIFIER, start_gnome_shell, env=GNOME_ENV, window_manager=False,
               shell_drawn=True, shield_tolerance=24, heavy=True),
    # Twice the pixels a point: the panel asks for larger pixmaps.
    PanelSetup("lxqt-panel-scale-2", STATUS_NOTIFIER, start_lxqt_panel, env={"QT_SCALE_FACTOR": "2"}, sharp=True),
    PanelSetup("mate-panel", STATUS_NOTIFIER, start_mate_panel, panel_menu_on_right_click=True),
    PanelSetup("budgie-panel", XEMBED, start_budgie_panel, env=BUDGIE_ENV, window_manager=False, system_bus=True,
               heavy=True),
    PanelSetup("i3bar", XEMBED, start_i3, window_manager=False),
    PanelSetup("lxpanel", XEMBED, start_lxpanel),
    # Cinnamon is its own window manager; xapp's watcher hands the applet one icon file at the size it draws.
    PanelSetup("cinnamon", STATUS_NOTIFIER, start_cinnamon, env={"XDG_CURRENT_DESKTOP": "X-Cinnamon"},
               window_manager=False, system_bus=True, sharp=True, drawn_menu_button=3, heavy=True),
    # Scale 2, as Plasma's scaling sets it: QT_SCREEN_SCALE_FACTORS for the session, Xft.dpi 192. Plasma names
    # the display's pixels. The panel 800 pixels long, centred, then as wide as the screen.
    PanelSetup("plasmashell-scale-2-centred", STATUS_NOTIFIER, start_plasmashell_centred,
               start_timeout=PLASMA_START_TIMEOUT, env={**KDE_ENV, "QT_SCREEN_SCALE_FACTORS": "2"},
               display=start_hidpi_display, heavy=True, sharp=True,
               layouts=[("full-width", lambda session: plasma_panel_layout(session, "left", HIDPI_SIZE[0]))]),
    # GTK at twice the pixels a point names logical pixels; the panel draws the 44 px icon.
    PanelSetup("xfce4-panel-scale-2", STATUS_NOTIFIER, start_xfce4_panel, env={"GDK_SCALE": "2"},
               display=start_hidpi_display, sharp=True, point_button=2),
    # Xfce at one pixel a point under a tray at scale 2: points in the display's pixels, a panel edge
    # halfway into a logical pixel, at the bottom and then at the top.
    PanelSetup("xfce4-panel-odd-tray-scale-2", STATUS_NOTIFIER, start_xfce4_panel_odd,
               display=start_hidpi_display, point_button=2, layouts=[("top", xfce_panel_at_top)]),
    # LXQt at one pixel a point under a tray at 1.5: its 32 px panel starts halfway into a logical pixel.
    PanelSetup("lxqt-panel-tray-scale-1-5", STATUS_NOTIFIER, start_lxqt_status_notifier_only,
               display=start_display_at_1_5,
               tray_env={"QT_SCREEN_SCALE_FACTORS": "1.5"}),
    PanelSetup("tint2-second-monitor", XEMBED, start_tint2_on_external, display=start_two_monitors,
               monitor=EXTERNAL),
    PanelSetup("lxqt-panel-second-monitor", STATUS_NOTIFIER, start_lxqt_panel_on_external,
               display=start_two_monitors, monitor=EXTERNAL),
]
