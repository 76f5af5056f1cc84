/*
 * Finds the strips of the screen that panels reserve, from two sources: the struts windows set on
 * themselves, and the gap between the window manager's work area and each screen. Replies from the
 * X server are turned into rectangles by stripsOfStrut and stripsBeyond, which ask the server
 * nothing. liveNativePanelStrips joins both sources in the display's pixels, while livePanelStrips
 * takes the struts alone and converts them to Qt's coordinates. Without a connection the result is
 * empty.
 */
#include "platform/qt/x11/panel_struts.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "platform/qt/x11/atoms.h"
#include "platform/qt/x11/properties.h"
#include "platform/qt/x11/window_tree.h"
#include "platform/qt/x11/x_connection.h"
#include "platform/qt/x11/x_reply.h"

namespace platform::qt {
namespace {

// Every window that may be a panel: the window manager's clients (a panel it
// frames is no child of the root) and the root's own children.
std::vector<xcb_window_t> candidateWindows(xcb_connection_t* connection, xcb_window_t root) {
    const xcb_atom_t clientList = atomNamed(connection, "_NET_CLIENT_LIST", AtomLookup::existing);
    std::vector<xcb_window_t> windows;
    if (clientList != XCB_ATOM_NONE)
        for (std::uint32_t window :
             propertyValues(connection, askProperty(connection, root, clientList, XCB_ATOM_WINDOW, 4096)))
            windows.push_back(window);
    if (const std::optional<WindowTree> tree = queryTree(connection, root))
        windows.insert(windows.end(), tree->children.begin(), tree->children.end());
    // A client the window manager does not frame is in both lists; sorting brings the two entries
    // together for unique, so its strips are not reported twice.
    std::sort(windows.begin(), windows.end());
    windows.erase(std::unique(windows.begin(), windows.end()), windows.end());
    return windows;
}

// The strips that shown windows reserve, in the root window's pixels.
std::vector<PanelStrip> x11Strips(xcb_connection_t* connection) {
    const xcb_screen_t* screen = firstScreen(connection);
    if (!screen) return {};
    const xcb_atom_t partial = atomNamed(connection, "_NET_WM_STRUT_PARTIAL", AtomLookup::existing);
    const xcb_atom_t whole = atomNamed(connection, "_NET_WM_STRUT", AtomLookup::existing);
    const QSize root(screen->width_in_pixels, screen->height_in_pixels);
    const std::vector<xcb_window_t> windows = candidateWindows(connection, screen->root);
    struct Asked {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t partial, whole;
    };
    // All asked at once, then all answers read: one round trip for every window.
    std::vector<Asked> asked;
    asked.reserve(windows.size());
    for (xcb_window_t window : windows)
        asked.push_back({xcb_get_window_attributes(connection, window),
                         askProperty(connection, window, partial, XCB_ATOM_CARDINAL, 12),
                         askProperty(connection, window, whole, XCB_ATOM_CARDINAL, 4)});
    std::vector<PanelStrip> strips;
    for (const Asked& window : asked) {
        // All three replies are read before the window can be skipped, since xcb holds on to a
        // reply nobody collects. A window destroyed since it was listed has no attributes and
        // drops out below.
        const auto attributes = xReply(xcb_get_window_attributes_reply(connection, window.attributes, nullptr));
        std::vector<std::uint32_t> strut = propertyValues(connection, window.partial);
        std::vector<std::uint32_t> fallback = propertyValues(connection, window.whole);
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        for (const PanelStrip& strip : stripsOfStrut(strut.size() == 12 ? strut : fallback, root))
            strips.push_back(strip);
    }
    return strips;
}

// From the display's pixels to Qt's: each screen keeps its origin and scales from it.
std::optional<QRect> logicalArea(const QRect& native) {
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect geometry = screen->geometry();
        const double ratio = screen->devicePixelRatio();
        const QRect nativeGeometry(geometry.topLeft(), geometry.size() * ratio);
        if (!nativeGeometry.contains(native.center())) continue;
        const QPointF topLeft = QPointF(native.topLeft() - geometry.topLeft()) / ratio + geometry.topLeft();
        return QRectF(topLeft, QSizeF(native.size()) / ratio).toAlignedRect();
    }
    return std::nullopt;
}

}  // namespace

// Values 0 to 3 are the depths at the left, right, top and bottom; in the 12-value form a first
// and last pixel along each edge follow, from index 4. On a 1920x1080 root, a bottom depth of 40
// with the range 0 to 1919 gives the corners (0, 1040) and (1919, 1079), both inclusive.
std::vector<PanelStrip> stripsOfStrut(const std::vector<std::uint32_t>& strut, QSize root) {
    // Refusing an empty root also keeps length - 1 below from going negative and wrapping to a
    // huge unsigned limit.
    if ((strut.size() != 12 && strut.size() != 4) || root.isEmpty()) return {};
    const bool partial = strut.size() == 12;
    // Any value a client wrote is taken, held to the root window.
    const auto depth = [&](int side, int length) { return int(std::min<std::uint32_t>(strut[side], length)); };
    // The 4-value form has no ranges, so its strips run the whole edge. Otherwise both ends are
    // held to the last pixel: 5000 on an edge of 1080 becomes 1079.
    const auto along = [&](int first, int length) {
        if (!partial) return std::pair{0, length - 1};
        return std::pair{int(std::min<std::uint32_t>(strut[first], length - 1)),
                         int(std::min<std::uint32_t>(strut[first + 1], length - 1))};
    };
    std::vector<PanelStrip> strips;
    // A range that ends before it starts, such as 500 to 200, adds nothing.
    const auto add = [&](ScreenEdge edge, QPoint from, QPoint to) {
        if (from.x() <= to.x() && from.y() <= to.y()) strips.push_back({edge, QRect(from, to)});
    };
    const int w = root.width();
    const int h = root.height();
    if (const int left = depth(0, w); left > 0) {
        const auto [top, bottom] = along(4, h);
        add(ScreenEdge::left, {0, top}, {left - 1, bottom});
    }
    if (const int right = depth(1, w); right > 0) {
        const auto [top, bottom] = along(6, h);
        add(ScreenEdge::right, {w - right, top}, {w - 1, bottom});
    }
    if (const int top = depth(2, h); top > 0) {
        const auto [left, right] = along(8, w);
        add(ScreenEdge::top, {left, 0}, {right, top - 1});
    }
    if (const int bottom = depth(3, h); bottom > 0) {
        const auto [left, right] = along(10, w);
        add(ScreenEdge::bottom, {left, h - bottom}, {right, h - 1});
    }
    return strips;
}

// With a screen of 1920x1080 at the origin and a work area of 1920x1010 at (0, 30), the top strip
// is rows 0 to 29 and the bottom one rows 1040 to 1079; left and right come out with no width and
// are left out.
std::vector<PanelStrip> stripsBeyond(const QRect& workArea, const QRect& screen) {
    const QRect inside = workArea.intersected(screen);
    // A screen the work area does not touch yields nothing, rather than counting as one large
    // panel.
    if (inside.isEmpty()) return {};
    std::vector<PanelStrip> strips;
    const auto add = [&](ScreenEdge edge, const QRect& area) {
        if (!area.isEmpty()) strips.push_back({edge, area});
    };
    // Top and bottom take the full width, corners included; left and right fill just the rows
    // between, so the four never overlap.
    add(ScreenEdge::top, QRect(QPoint(screen.left(), screen.top()), QPoint(screen.right(), inside.top() - 1)));
    add(ScreenEdge::bottom, QRect(QPoint(screen.left(), inside.bottom() + 1), QPoint(screen.right(), screen.bottom())));
    add(ScreenEdge::left, QRect(QPoint(screen.left(), inside.top()), QPoint(inside.left() - 1, inside.bottom())));
    add(ScreenEdge::right, QRect(QPoint(inside.right() + 1, inside.top()), QPoint(screen.right(), inside.bottom())));
    return strips;
}

std::optional<QRect> liveNativeWorkArea() {
    xcb_connection_t* connection = xConnection();
    const xcb_screen_t* screen = connection ? firstScreen(connection) : nullptr;
    if (!screen) return std::nullopt;
    const xcb_atom_t workArea = atomNamed(connection, "_NET_WORKAREA", AtomLookup::existing);
    if (workArea == XCB_ATOM_NONE) return std::nullopt;
    const std::vector<std::uint32_t> values =
        propertyValues(connection, askProperty(connection, screen->root, workArea, XCB_ATOM_CARDINAL, 4));
    if (values.size() < 4) return std::nullopt;
    // Compared as unsigned before the cast, so a huge value becomes the root's size and not a
    // negative number. Each value is held on its own, so position plus size may still pass the
    // root; stripsBeyond cuts that off at the screen.
    const QRect area(int(std::min<std::uint32_t>(values[0], screen->width_in_pixels)),
                     int(std::min<std::uint32_t>(values[1], screen->height_in_pixels)),
                     int(std::min<std::uint32_t>(values[2], screen->width_in_pixels)),
                     int(std::min<std::uint32_t>(values[3], screen->height_in_pixels)));
    if (area.isEmpty()) return std::nullopt;
    return area;
}

// The screens must be in the display's pixels, like the strips. A panel that sets a strut and also
// shrinks the work area can appear twice, so callers cannot count panels by strips. With no usable
// work area the struts alone remain.
std::vector<PanelStrip> liveNativePanelStrips(const std::vector<QRect>& nativeScreens) {
    xcb_connection_t* connection = xConnection();
    if (!connection) return {};
    std::vector<PanelStrip> strips = x11Strips(connection);
    if (const std::optional<QRect> workArea = liveNativeWorkArea())
        for (const QRect& screen : nativeScreens)
            for (const PanelStrip& strip : stripsBeyond(*workArea, screen)) strips.push_back(strip);
    return strips;
}

std::vector<PanelStrip> livePanelStrips() {
    xcb_connection_t* connection = xConnection();
    if (!connection) return {};
    std::vector<PanelStrip> strips;
    // A strip that logicalArea can place on no screen is left out, so there may be fewer strips
    // than struts.
    for (const PanelStrip& strip : x11Strips(connection))
        if (const auto area = logicalArea(strip.area)) strips.push_back({strip.edge, *area});
    return strips;
}

}  // namespace platform::qt
