"""The installed tray docked in an XEmbed panel (trayer) shows the icon file of
the product it is installed in, or else the shield it draws, as read from a
screenshot of the panel."""

import copy
import os
import subprocess
import sys

from harness import check, run
from screen_reading import SHIELD_RGB
from xembed_desktop import XEmbedDesktop

ICON_FILE = "tray-shield.png"
SHIELD = tuple(SHIELD_RGB)
MAGENTA = (255, 0, 255)
ORANGE = (255, 128, 0)
# A few levels of rounding in the panel's scaling and blending.
COLOUR_TOLERANCE = 4
# Of the shield's opaque outline and bar, or of a plain file scaled into the icon.
ENOUGH_PIXELS = 20

# The product's root holds the tray's install prefix and the shared folder.
SHARED_FOLDER = "Resources"
TRAY_PREFIX = "tray"
OWN_FOLDER = os.path.join(TRAY_PREFIX, "bin", "Resources")

# Scenario: (icon files by folder under the root, colour shown, colours not shown).
# A file is the colour it is filled with, or None for bytes that are no image.
CASES = {
    "shared-icon": ({SHARED_FOLDER: MAGENTA, OWN_FOLDER: ORANGE}, MAGENTA, (ORANGE, SHIELD)),
    "own-icon": ({OWN_FOLDER: ORANGE}, ORANGE, (MAGENTA, SHIELD)),
    "unreadable-icon": ({SHARED_FOLDER: None, OWN_FOLDER: None}, SHIELD, (MAGENTA, ORANGE)),
    "drawn-shield": ({}, SHIELD, (MAGENTA, ORANGE)),
}


def install_tray(options, root):
    check(options.build, "the build tree is not given (--build)")
    prefix = os.path.join(root, TRAY_PREFIX)
    done = subprocess.run([options.cmake, "--install", options.build, "--prefix", prefix],
                          capture_output=True, timeout=120)
    check(done.returncode == 0, "cmake --install failed: " + done.stderr.decode(errors="replace"))
    binary = os.path.join(prefix, "bin", "maskwell-tray")
    check(os.access(binary, os.X_OK), f"cmake --install put no tray at {binary}")
    return binary


def write_icon(path, colour):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if colour is None:
        with open(path, "wb") as file:
            file.write(b"not a picture\n")
        return
    # Larger than the icon: the tray scales what it finds.
    subprocess.run(["convert", "-size", "64x64", "xc:rgb({},{},{})".format(*colour), f"PNG24:{path}"],
                   check=True, timeout=60)


def pixels_of(picture, colour):
    return sum(1 for i in range(0, len(picture.pixels), 3)
               if all(abs(picture.pixels[i + c] - colour[c]) <= COLOUR_TOLERANCE for c in range(3)))


def installed_icon(case):
    files, shown, not_shown = CASES[case]

    def scenario(session, options):
        root = session.artifact("root")
        installed = copy.copy(options)
        installed.tray = install_tray(options, root)
        for folder, colour in files.items():
            write_icon(os.path.join(root, folder, ICON_FILE), colour)
        desktop = XEmbedDesktop(session, installed)
        desktop.screenshot.save(session.artifact("docked.png"))
        icon = desktop.screenshot.of(desktop.icon)
        icon.save(session.artifact("icon.png"))
        counts = {colour: pixels_of(icon, colour) for colour in (shown, *not_shown)}
        print(f"pixels of each colour in the icon {desktop.icon}: {counts}")
        check(counts[shown] >= ENOUGH_PIXELS, f"the icon shows {counts[shown]} pixels of {shown}, "
                                              f"fewer than {ENOUGH_PIXELS}")
        for colour in not_shown:
            check(counts[colour] == 0, f"the icon shows {counts[colour]} pixels of {colour}")
        check(desktop.tray.running(), "the installed tray ended")

    return scenario


if __name__ == "__main__":
    sys.exit(run({case: installed_icon(case) for case in CASES}))
