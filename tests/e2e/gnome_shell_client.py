"""A client of GNOME Shell on its Wayland session's bus, run as the desktop's
user: screenshots through the shell, which gives them only to a connection
that owns one of the names it lists, and pointer and keys through one remote
desktop session of mutter's, which ends with its connection; the windows
the shell lists, which it tells only as it gives screenshots. Reads one
command a line on its input and answers each with a line:
  shot PATH | move DX DY | button CODE PRESSED | key KEYSYM PRESSED |
  windows (ok and JSON) | quit"""

import json
import sys

from gi.repository import Gio, GLib

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(name, path, interface, method, signature=None, *arguments):
    parameters = GLib.Variant(signature, arguments) if signature else None
    return bus.call_sync(name, path, interface, method, parameters, None, Gio.DBusCallFlags.NONE, 10000, None)


# Names the shell lets take screenshots and read its windows.
for name in ("org.gnome.Screenshot", "org.freedesktop.impl.portal.desktop.gnome"):
    owned = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName", "(su)",
                 name, 4).unpack()[0]
    if owned != 1:
        sys.exit(f"could not own {name}: {owned}")
session = call("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
               "CreateSession").unpack()[0]


def input_call(method, signature, *arguments):
    call("org.gnome.Mutter.RemoteDesktop", session, "org.gnome.Mutter.RemoteDesktop.Session", method, signature,
         *arguments)


input_call("Start", None)
print("ready", flush=True)
for line in sys.stdin:
    words = line.split()
    try:
        if words[0] == "shot":
            done = call("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot",
                        "Screenshot", "(bbs)", False, False, words[1]).unpack()
            answer = "ok" if done[0] else "failed"
        elif words[0] == "move":
            input_call("NotifyPointerMotionRelative", "(dd)", float(words[1]), float(words[2]))
            answer = "ok"
        elif words[0] == "button":
            input_call("NotifyPointerButton", "(ib)", int(words[1], 0), words[2] == "1")
            answer = "ok"
        elif words[0] == "key":
            input_call("NotifyKeyboardKeysym", "(ub)", int(words[1], 0), words[2] == "1")
            answer = "ok"
        elif words[0] == "windows":
            listed = call("org.gnome.Shell.Introspect", "/org/gnome/Shell/Introspect", "org.gnome.Shell.Introspect",
                          "GetWindows").unpack()[0]
            answer = "ok " + json.dumps({str(key): value for key, value in listed.items()}, default=str)
        elif words[0] == "quit":
            break
        else:
            answer = "unknown"
    except GLib.Error as error:
        answer = "error " + error.message.replace("\n", " ")
    print(answer, flush=True)
