"""What the end-to-end tests read off a screen: the shield's pixels and the
icons they make, the panel that holds an icon, what changed between two
screenshots, and where a menu lies against a panel and its icon."""

import re

from harness import check
from x_display import BESIDE_GAP

SHIELD_RGB = bytes((89, 219, 235))
# Fewer shield-coloured pixels than this are no icon.
ICON_PIXELS = 12
# The sides of the pixmaps panels ask for, at 1x and 2x; the largest bounds an icon's size.
ICON_SIDES = [16, 18, 22, 24, 32, 36, 44, 48, 64]
# How far a drawn pixel may stray from the pixmap.
SHARP_TOLERANCE = 12


def shield_points(image, tolerance=0):
    """Where the screen shows the shield's own colour, as (x, y); with a
    tolerance, also the colours near it in the rows around those points."""
    points = exact_shield_points(image)
    if not tolerance or not points:
        return points
    top = max(0, min(y for _, y in points) - ICON_SIDES[-1] // 2)
    bottom = min(image.height, max(y for _, y in points) + ICON_SIDES[-1] // 2)
    return [(x, y) for y in range(top, bottom) for x in range(image.width)
            if max(abs(a - b) for a, b in zip(image.pixel(x, y), SHIELD_RGB)) <= tolerance]


def exact_shield_points(image):
    points = []
    start = 0
    while True:
        found = image.pixels.find(SHIELD_RGB, start)
        if found < 0:
            return points
        if found % 3 == 0:
            pixel = found // 3
            points.append((pixel % image.width, pixel // image.width))
            start = found + 3
        else:
            start = found + 1


def clusters(values, gap=4):
    """Runs of sorted integers with no hole wider than `gap`."""
    runs = []
    for value in sorted(set(values)):
        if runs and value - runs[-1][1] <= gap:
            runs[-1][1] = value
        else:
            runs.append([value, value])
    return runs


class Box:
    def __init__(self, x, y, width, height):
        self.x, self.y, self.width, self.height = x, y, width, height

    def centre(self):
        return self.x + self.width // 2, self.y + self.height // 2

    def intersects(self, other):
        return self.x < other.x + other.width and other.x < self.x + self.width and \
            self.y < other.y + other.height and other.y < self.y + self.height

    def __repr__(self):
        return f"{self.width}x{self.height}+{self.x}+{self.y}"


def icons_on(image, tolerance=0):
    """The shield-coloured blobs on the screen, side by side or one above the other."""
    points = shield_points(image, tolerance)
    if len(points) < ICON_PIXELS:
        return []
    xs = clusters([x for x, _ in points])
    ys = clusters([y for _, y in points])
    boxes = []
    for x0, x1 in xs:
        for y0, y1 in ys:
            inside = [p for p in points if x0 <= p[0] <= x1 and y0 <= p[1] <= y1]
            if len(inside) >= ICON_PIXELS:
                boxes.append(Box(x0, y0, x1 - x0 + 1, y1 - y0 + 1))
    return boxes


def strip_beyond_work_area(x, icon):
    """The strip between the work area and the screen's edge that holds the icon: a panel that the
    compositor draws itself has no window of its own."""
    numbers = [int(n) for n in re.findall(r"\d+", x.run("xprop", "-root", "_NET_WORKAREA").decode().split("=")[-1])]
    if len(numbers) < 4:
        return None
    left, top, width, height = numbers[:4]
    screen_width, screen_height = x.size
    cx, cy = icon.centre()
    for strip in (Box(0, 0, screen_width, top), Box(0, top + height, screen_width, screen_height - top - height),
                  Box(0, 0, left, screen_height), Box(left + width, 0, screen_width - left - width, screen_height)):
        if strip.x <= cx < strip.x + strip.width and strip.y <= cy < strip.y + strip.height:
            return strip
    return None


def panel_around(x, icon):
    """The panel's window: the widest viewable strip that holds the icon; else the strip beyond
    the work area that holds it."""
    cx, cy = icon.centre()
    strips = [w for w in x.windows() if w.x <= cx < w.x + w.width and w.y <= cy < w.y + w.height
              and w.width >= 200 and w.height <= 120 and (not w.resource or w.resource[0] != "maskwell-tray")]
    strips = [w for w in strips if x.viewable(w)]
    if not strips:
        strip = strip_beyond_work_area(x, icon)
        check(strip, f"no panel window holds the icon at {icon}")
        return strip
    widest = max(strips, key=lambda w: w.width)
    return drawn_part(x, widest)


def drawn_part(x, window):
    """The part of a panel's window that it reserves, when it reserves less than
    all of it: Budgie's 41 px window draws a shadow above its 36 px panel."""
    box = Box(window.x, window.y, window.width, window.height)
    found = re.search(r"= (\d+), (\d+), (\d+), (\d+)", x.run("xprop", "-id", window.id, "_NET_WM_STRUT").decode())
    if not found:
        return box
    left, right, top, bottom = (int(value) for value in found.groups())
    screen_width, screen_height = x.size
    if 0 < bottom < box.height and box.y + box.height == screen_height:
        return Box(box.x, screen_height - bottom, box.width, bottom)
    if 0 < top < box.height and box.y == 0:
        return Box(box.x, 0, box.width, top)
    if 0 < left < box.width and box.x == 0:
        return Box(0, box.y, left, box.height)
    if 0 < right < box.width and box.x + box.width == screen_width:
        return Box(screen_width - right, box.y, right, box.height)
    return box


def changed_box(before, after, panel):
    """What changed on the screen outside the panel's rows, as one box; None when nothing did."""
    stride = before.width * 3
    rows = [row for row in before.differing_rows(after) if not panel.y <= row < panel.y + panel.height]
    if not rows:
        return None
    left, right = before.width, -1
    for row in rows:
        # The changed bytes of a row are the set bits of the two rows xored, read as one number.
        changed = int.from_bytes(before.pixels[row * stride:(row + 1) * stride], "big") ^ \
            int.from_bytes(after.pixels[row * stride:(row + 1) * stride], "big")
        left = min(left, (stride * 8 - changed.bit_length()) // 8 // 3)
        right = max(right, (stride - 1 - ((changed & -changed).bit_length() - 1) // 8) // 3)
    return Box(left, rows[0], right - left + 1, rows[-1] - rows[0] + 1)


def top_bar(x):
    """A bar the compositor draws, as no window: from the screen's top to where the work area starts."""
    text = x.run("xprop", "-root", "_NET_WORKAREA").decode()
    values = [int(value) for value in re.findall(r"\d+", text.partition("=")[2])]
    check(len(values) >= 4 and values[1] > 0, f"no bar at the top of the work area: {text!r}")
    return Box(0, 0, x.size[0], values[1])


def top_level_windows(x):
    return {w.id: w for w in x.windows() if not w.ancestors and w.width >= 60 and w.height >= 60 and x.viewable(w)}


def beside_panel(menu, panel):
    """Off the panel and touching its inner edge."""
    box = Box(menu.x, menu.y, menu.width, menu.height)
    if box.intersects(panel):
        return False
    gaps = [panel.y - (box.y + box.height), box.y - (panel.y + panel.height),
            panel.x - (box.x + box.width), box.x - (panel.x + panel.width)]
    return any(0 <= gap <= BESIDE_GAP for gap in gaps)


def by_icon(menu, icon, panel):
    """Across from the icon along the panel, or at the panel's end where trays sit
    (where the tray opens it when it knows nothing of the icon's place), and
    along the panel no farther than the panel reaches (a short or centred one)."""
    if panel.width >= panel.height:
        across = menu.x < icon.x + icon.width and icon.x < menu.x + menu.width
        along = panel.x <= menu.x and menu.x + menu.width <= panel.x + panel.width
        return along and (across or menu.x + menu.width >= panel.x + panel.width - BESIDE_GAP)
    across = menu.y < icon.y + icon.height and icon.y < menu.y + menu.height
    along = panel.y <= menu.y and menu.y + menu.height <= panel.y + panel.height
    return along and (across or menu.y + menu.height >= panel.y + panel.height - BESIDE_GAP)


def shield_box_of(pixels, side):
    points = [(i % side, i // side) for i, (a, *rgb) in enumerate(pixels) if a == 255 and bytes(rgb) == SHIELD_RGB]
    if not points:
        return None
    return min(x for x, _ in points), min(y for _, y in points)


def straying_fraction(screen, icon, pixels, side):
    """How much of the icon on screen differs from the pixmap laid over the panel's colour."""
    corner = shield_box_of(pixels, side)
    if corner is None:
        return 1.0
    offset_x, offset_y = corner
    left, top = icon.x - offset_x, icon.y - offset_y
    if left < 1 or top < 0 or left + side > screen.width or top + side > screen.height:
        return 1.0
    background = screen.pixel(left - 1, top + side // 2)
    straying = 0
    for i, (alpha, *rgb) in enumerate(pixels):
        x, y = left + i % side, top + i // side
        expected = [(value * alpha + back * (255 - alpha)) / 255 for value, back in zip(rgb, background)]
        if max(abs(a - b) for a, b in zip(screen.pixel(x, y), expected)) > SHARP_TOLERANCE:
            straying += 1
    return straying / len(pixels)
