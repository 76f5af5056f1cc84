#pragma once

#include <QSize>
#include <optional>

#include "platform/qt/wayland/bar_space.h"

struct wl_compositor;
struct wl_display;
struct wl_event_queue;
struct wl_output;
struct xdg_wm_base;
struct zwlr_layer_shell_v1;

namespace platform::qt {

class WaylandGlobals;

// What the panels leave of an output, as the compositor sizes a layer surface
// anchored to all four edges: the one way a Wayland client learns the space a
// bar reserves (never where it is). The surface gets no buffer, so it never
// shows. Absent when the compositor does not answer.
std::optional<QSize> spaceLeftByPanels(wl_display* display, wl_event_queue* queue, wl_compositor* compositor,
                                       zwlr_layer_shell_v1* shell, wl_output* output);

// How far the bars of an output reach in from each edge, as the compositor
// tells it. A layer surface anchored to all four edges gets what layer-shell
// bars leave, but not where; the compositor keeps a pop-up on the area it
// allows pop-ups in (the output, or the part no panel takes), so where it puts
// a 1x1 pop-up asked for right outside each edge of such a surface tells on
// which side there is room, and what it slid past. The surface shows a clear
// buffer while it is asked and takes no input. Absent when the compositor does
// not answer.
std::optional<BarSpace> barSpace(wl_display* display, wl_event_queue* queue, const WaylandGlobals& globals,
                                 wl_output* output, QSize outputSize);

// The same from an X client of a Wayland session, over a connection of its
// own, for the output the compositor chooses; absent without a layer shell.
std::optional<QSize> spaceLeftByWaylandPanels();

}  // namespace platform::qt
