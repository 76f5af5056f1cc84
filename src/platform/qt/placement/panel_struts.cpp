/*
 * Asks the X server which windows reserve space along an edge and turns the first reservation
 * found on a screen into a 1x1 anchor at the panel's tray end. Data flows one way: window ids,
 * their strut properties, strips in root pixels, strips in Qt's coordinates, then the corner. The
 * steps from strut values to strips and from strips to a corner work on their arguments alone,
 * while the others read the live connection or Qt's screens. Nothing is kept between calls, so
 * each one queries the server again.
 */
#include "platform/qt/placement/panel_struts.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform::qt {
namespace {

template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

// xcb allocates replies with malloc and leaves freeing them to the caller; a null reply is held as
// null and frees nothing.
template <typename Reply>
Owned<Reply> owned(Reply* reply) {
    return Owned<Reply>(reply, &std::free);
}

xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name) {
    // The 1 asks only for an atom that already exists, so an unknown name gives XCB_ATOM_NONE
    // instead of creating one.
    const auto reply =
        owned(xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, std::uint16_t(std::strlen(name)), name),
                                    nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::vector<std::uint32_t> values(xcb_connection_t* connection, xcb_get_property_cookie_t cookie) {
    const auto reply = owned(xcb_get_property_reply(connection, cookie, nullptr));
    // A property the window lacks comes back with format 0, so this test catches it as well as a
    // failed request.
    if (!reply || reply->format != 32) return {};
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 48 of them make the 12 values of a partial strut.
    return {data, data + xcb_get_property_value_length(reply.get()) / 4};
}

// Every window that may be a panel: the window manager's clients (a panel it
// frames is no child of the root) and the root's own children.
std::vector<xcb_window_t> candidateWindows(xcb_connection_t* connection, xcb_window_t root) {
    const xcb_atom_t clientList = atomNamed(connection, "_NET_CLIENT_LIST");
    std::vector<xcb_window_t> windows;
    // The limit counts 32-bit units, so at most 4096 clients are read.
    if (clientList != XCB_ATOM_NONE)
        for (std::uint32_t window :
             values(connection, xcb_get_property(connection, 0, root, clientList, XCB_ATOM_WINDOW, 0, 4096)))
            windows.push_back(window);
    if (const auto tree = owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr))) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        windows.insert(windows.end(), children, children + xcb_query_tree_children_length(tree.get()));
    }
    // An unframed client is in both lists. Sorting comes first because unique drops only
    // neighbouring duplicates.
    std::sort(windows.begin(), windows.end());
    windows.erase(std::unique(windows.begin(), windows.end()), windows.end());
    return windows;
}

// The strips that shown windows reserve, in the root window's pixels.
std::vector<PanelStrip> x11Strips(xcb_connection_t* connection) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) return {};
    const xcb_atom_t partial = atomNamed(connection, "_NET_WM_STRUT_PARTIAL");
    const xcb_atom_t whole = atomNamed(connection, "_NET_WM_STRUT");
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
                         xcb_get_property(connection, 0, window, partial, XCB_ATOM_CARDINAL, 0, 12),
                         xcb_get_property(connection, 0, window, whole, XCB_ATOM_CARDINAL, 0, 4)});
    std::vector<PanelStrip> strips;
    for (const Asked& window : asked) {
        // All three replies are taken before any window is skipped, so none stays queued in the
        // connection. A window destroyed since it was listed has no attributes and is passed over.
        const auto attributes = owned(xcb_get_window_attributes_reply(connection, window.attributes, nullptr));
        std::vector<std::uint32_t> strut = values(connection, window.partial);
        std::vector<std::uint32_t> fallback = values(connection, window.whole);
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        // The 12-value strut wins because it says which stretch of the edge is taken; without it
        // the 4 values count for the whole edge.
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
        // Only the size is scaled. A 1280x720 screen at (1920, 0) with ratio 2 covers 2560x1440
        // native pixels from that same origin, and a native strip of 2560x54 there becomes
        // 1280x27.
        const QRect nativeGeometry(geometry.topLeft(), geometry.size() * ratio);
        if (!nativeGeometry.contains(native.center())) continue;
        const QPointF topLeft = QPointF(native.topLeft() - geometry.topLeft()) / ratio + geometry.topLeft();
        // Fractions are rounded outward, so the strip never shrinks below what the panel reserves.
        return QRectF(topLeft, QSizeF(native.size()) / ratio).toAlignedRect();
    }
    return std::nullopt;
}

}  // namespace

// The first four values are the depths at left, right, top and bottom; the other eight are a first
// and last pixel for each, in the same order. On a 3840x1080 root, a top depth of 27 from 1920 to
// 3839 gives the strip from (1920, 0) to (3839, 26).
std::vector<PanelStrip> stripsOfStrut(const std::vector<std::uint32_t>& strut, QSize root) {
    if ((strut.size() != 12 && strut.size() != 4) || root.isEmpty()) return {};
    const bool partial = strut.size() == 12;
    // Any value a client wrote is taken, held to the root window.
    const auto depth = [&](int side, int length) { return int(std::min<std::uint32_t>(strut[side], length)); };
    const auto along = [&](int first, int length) {
        if (!partial) return std::pair{0, length - 1};
        return std::pair{int(std::min<std::uint32_t>(strut[first], length - 1)),
                         int(std::min<std::uint32_t>(strut[first + 1], length - 1))};
    };
    std::vector<PanelStrip> strips;
    const auto add = [&](ScreenEdge edge, QPoint from, QPoint to) {
        // Both corners are inclusive, so equal ones still make a strip one pixel wide; a range
        // whose start lies past its end is dropped.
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

// Screen order decides before strip order: a later strip on the first screen beats an earlier
// strip on the second.
std::optional<QRect> stripCornerAnchor(const std::vector<QRect>& screens, const std::vector<PanelStrip>& strips) {
    for (const QRect& screen : screens)
        for (const PanelStrip& strip : strips) {
            // The middle decides, so a strip that spans several screens counts for one of them at
            // most, provided the screens do not overlap.
            if (!screen.contains(strip.area.center())) continue;
            QRect workArea = screen;
            // The strip takes its depth off the whole side, however short it is, so that
            // panelCornerAnchor sees a single inset edge. A strip 27 deep on top of a 1920x1080
            // screen at the origin moves the top to 27 and gives the corner (1919, 0).
            switch (strip.edge) {
            case ScreenEdge::top: workArea.setTop(strip.area.bottom() + 1); break;
            case ScreenEdge::bottom: workArea.setBottom(strip.area.top() - 1); break;
            case ScreenEdge::left: workArea.setLeft(strip.area.right() + 1); break;
            case ScreenEdge::right: workArea.setRight(strip.area.left() - 1); break;
            }
            workArea = workArea.intersected(screen);
            // A strip exactly as deep as the screen leaves an empty area, and the search goes on.
            if (!workArea.isEmpty()) return panelCornerAnchor(screen, workArea);
        }
    return std::nullopt;
}

std::optional<QRect> liveStripCornerAnchor() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return std::nullopt;
    std::vector<PanelStrip> strips;
    // Strips must be in Qt's coordinates before they are compared with the screens below; one
    // whose middle is on no screen is dropped.
    for (const PanelStrip& strip : x11Strips(x11->connection()))
        if (const auto area = logicalArea(strip.area)) strips.push_back({strip.edge, *area});
    std::vector<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) screens.push_back(screen->geometry());
    return stripCornerAnchor(screens, strips);
}

}  // namespace platform::qt
